// The files of a backup pass, read in order on the owner's thread, cut into
// pieces of at most 1 MiB and compressed on worker threads; the pieces come
// back in order, so the archive is written as one thread would write it.
// Reading runs ahead of writing by a bounded number of pieces and bytes.
//
//   BackupPipeline pipeline(pending, level, workers, stop);
//   while (BackupPipeline::Piece* piece = pipeline.Next()) {
//     if (piece->first) ...open the member of piece->file...
//     ...write piece->data...
//     if (piece->last) ...close it...
//     pipeline.Pop();
//   }
//
// A file that cannot be opened comes back as one last piece without data
// and with `opened` false; a read error ends the file with `readOk` false.
// A file is read up to the size it had when opened, which its member
// announces: a file that grows while it is read has changed since, and its
// next run takes it again.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "engine/BackupTypes.h"
#include "engine/OrderedPool.h"
#include "engine/PieceCompressor.h"
#include "fsenum/SourceFile.h"

namespace stowline {

class BackupPipeline {
 public:
  struct File {
    CQnwNetFindWrapper pending;
    std::string path;
    FileEntry before;   // as opened, before the first read
    uint64_t size = 0;  // at opening
    bool opened = false;
    bool readOk = true;
    int error = 0;  // errno of a failed open or read
  };
  struct Piece {
    File* file = nullptr;
    bool first = false;
    bool last = false;
    uint64_t rawSize = 0;
    std::string raw;  // freed once compressed
    CompressedPiece data;
  };

  // Takes its files from the front of `pending`. Reading pauses while
  // `stopped` says so. `hook`, when set, is called with a file's path after
  // each read from it.
  BackupPipeline(std::deque<CQnwNetFindWrapper>& pending, int level, unsigned workers,
                 std::function<bool()> stopped, std::function<void(const std::string& path)> hook);
  BackupPipeline(const BackupPipeline&) = delete;
  BackupPipeline& operator=(const BackupPipeline&) = delete;
  ~BackupPipeline();

  // The oldest piece, compressed; nullptr when every file is done.
  Piece* Next();
  // Forgets the piece Next() gave (and its file, after its last piece).
  void Pop();
  // Files not yet written completely: begun, read ahead, or still pending.
  size_t FilesLeft() const { return files_.size() + pending_.size(); }

 private:
  void Fill();
  bool Full() const;
  void OpenNextFile();
  void ReadPiece();
  void Submit(bool last, std::string raw);

  std::deque<CQnwNetFindWrapper>& pending_;
  const int level_;
  std::function<bool()> stopped_;
  std::function<void(const std::string&)> hook_;

  std::deque<File> files_;     // files with pieces not yet popped
  std::deque<Piece> pieces_;   // submitted, oldest first
  std::optional<SourceFile> reading_;
  uint64_t readBytes_ = 0;     // of the file being read
  bool firstPending_ = false;  // its next piece is its first
  uint64_t inFlightBytes_ = 0;
  bool frontReady_ = false;
  // Declared last: destroyed first, while the pieces its jobs use are there.
  OrderedPool pool_;
};

}  // namespace stowline
