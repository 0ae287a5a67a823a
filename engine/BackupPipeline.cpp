/*
 * Hands the backup writer compressed pieces in file order while reading ahead on the caller's
 * thread. Fill opens pending files and cuts them into pieces, each submitted to the pool as one
 * compression job; Next waits for the oldest job and returns the front piece, and Pop releases it
 * and, after a file's last piece, the file. Both queues are deques, so the pointers from pieces to
 * files and from jobs to pieces stay valid while elements are added at the back and removed at the
 * front.
 */
#include "engine/BackupPipeline.h"

#include <cerrno>

#include <algorithm>

namespace stowline {

namespace {

constexpr size_t kPieceSize = 1 << 20;
// How far reading may run ahead of writing. Raw pieces and their output
// together stay near twice this; many small files fit the count.
constexpr uint64_t kMaxInFlightBytes = 16 << 20;
// Caps the count even when pieces hold no bytes, as with many empty files.
constexpr size_t kMaxInFlightPieces = 512;

}  // namespace

BackupPipeline::BackupPipeline(std::deque<CQnwNetFindWrapper>& pending, int level, unsigned workers,
                               std::function<bool()> stopped, std::function<void(const std::string&)> hook)
    : pending_(pending),
      level_(level),
      stopped_(std::move(stopped)),
      hook_(std::move(hook)),
      pool_(workers) {}

BackupPipeline::~BackupPipeline() = default;

bool BackupPipeline::Full() const {
  return pieces_.size() >= kMaxInFlightPieces || inFlightBytes_ >= kMaxInFlightBytes;
}

BackupPipeline::Piece* BackupPipeline::Next() {
  Fill();
  if (pieces_.empty()) return nullptr;
  // One wait per piece, matching the one job submitted per piece; a second Next before Pop does
  // not wait again.
  if (!frontReady_) {
    pool_.WaitOldest();
    frontReady_ = true;
  }
  return &pieces_.front();
}

void BackupPipeline::Pop() {
  if (pieces_.empty()) return;
  // Pop without Next still waits, keeping jobs and pieces paired.
  if (!frontReady_) pool_.WaitOldest();
  frontReady_ = false;
  Piece& piece = pieces_.front();
  inFlightBytes_ -= piece.rawSize;
  const bool last = piece.last;
  pieces_.pop_front();
  // A file leaves only after its last piece, so its pieces' File pointers stay valid.
  if (last) files_.pop_front();
}

void BackupPipeline::Fill() {
  // While stopped nothing is read; Next then returns nullptr once the queued pieces are gone.
  while (!Full() && !stopped_()) {
    if (!reading_) {
      if (pending_.empty()) return;
      OpenNextFile();
    } else {
      ReadPiece();
    }
  }
}

void BackupPipeline::OpenNextFile() {
  File file;
  file.pending = std::move(pending_.front());
  pending_.pop_front();
  file.path = file.pending.folder->path + "/" + file.pending.name;
  // A link is archived as its text, never as what it points to.
  errno = 0;
  auto source = file.pending.link ? SourceFile::OpenLink(file.path) : SourceFile::Open(file.path);
  file.opened = source.has_value();
  if (!source) file.error = errno;
  if (source) {
    file.before = source->Entry();
    file.size = source->Size();
  }
  files_.push_back(std::move(file));
  if (!source) {
    Piece failed;
    failed.file = &files_.back();
    failed.first = failed.last = true;
    pieces_.push_back(std::move(failed));
    // An empty job keeps one job per piece, so WaitOldest stays in step.
    pool_.Submit([] {});
    return;
  }
  reading_ = std::move(source);
  readBytes_ = 0;
  firstPending_ = true;
}

void BackupPipeline::ReadPiece() {
  File& file = files_.back();
  // E.g. a 2.5 MiB file gives 1, 1 and 0.5 MiB; a file of size 0 gives one empty last piece.
  const uint64_t wanted = std::min<uint64_t>(kPieceSize, file.size - readBytes_);
  std::string raw(static_cast<size_t>(wanted), '\0');
  size_t got = 0;
  while (got < raw.size()) {
    ssize_t n = reading_->Read(raw.data() + got, raw.size() - got);
    if (n < 0) {
      file.readOk = false;
      file.error = errno;
    }
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (hook_) hook_(file.path);
  }
  raw.resize(got);
  readBytes_ += got;
  // The size at opening is reached, the file ended early, or it failed.
  const bool last = !file.readOk || got < wanted || readBytes_ >= file.size;
  Submit(last, std::move(raw));
  if (last) reading_.reset();
}

void BackupPipeline::Submit(bool last, std::string raw) {
  File& file = files_.back();
  Piece piece;
  piece.file = &file;
  piece.first = firstPending_;
  piece.last = last;
  piece.rawSize = raw.size();
  piece.raw = std::move(raw);
  firstPending_ = false;
  inFlightBytes_ += piece.rawSize;
  pieces_.push_back(std::move(piece));
  Piece* p = &pieces_.back();
  const int level = level_;
  pool_.Submit([p, level] {
    p->data = CompressPiece(p->raw.data(), p->raw.size(), level, p->last);
    p->raw = std::string();
  });
}

}  // namespace stowline
