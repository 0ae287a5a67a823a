// Restore of the members of a backup date into the restore folder. Member
// names are outside input: only safe relative names are extracted, and only
// below the restore folder (RestoreFolder never follows a link).
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>

#include "engine/CZipperImplementation.h"
#include "engine/MemberInflater.h"
#include "engine/OrderedPool.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

constexpr size_t kExtractionBuffer = 16384;
// The longest link text a restore accepts (PATH_MAX less the terminator).
constexpr size_t kMaxLinkText = 4095;
// Members up to this size are inflated whole on worker threads; larger ones
// are handed to a worker in pieces (or stream through the restore's own
// thread when there are no workers).
constexpr uint64_t kQueuedMemberLimit = 8 << 20;
// How far the walk of the archive may run ahead of the finished files.
constexpr uint64_t kMaxQueuedBytes = 32 << 20;
constexpr size_t kMaxQueuedMembers = 64;
// A larger member goes to a worker in pieces of this size, a few at a time.
constexpr size_t kStreamPiece = 1 << 20;
constexpr size_t kStreamPiecesAhead = 4;

// The Unix file type and mode an archive made on Unix carries in the high
// word of the external attributes; 0 where it carries none.
uint32_t UnixMode(const ZipMemberEntry& entry) { return entry.external_attributes >> 16; }
bool HasUnixType(const ZipMemberEntry& entry, uint32_t type) { return (UnixMode(entry) & S_IFMT) == type; }
// Permission bits without set-id and sticky bits.
mode_t Permissions(const ZipMemberEntry& entry) { return static_cast<mode_t>(UnixMode(entry) & 0777); }

std::string ParentOf(const std::string& relative) {
  size_t slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace

void CZipperImplementation::MemberFailure(const std::string& text) {
  statusOverride_ = text;
  logLines_.push_back(text);
}

std::string CZipperImplementation::OriginalLocation() const {
  const std::string root = CommonRoot();
  return root.empty() ? "/" : root;
}

void CZipperImplementation::KeepSelected(FileMap& files) const {
  if (restoreSelection_.All()) return;
  for (auto it = files.begin(); it != files.end();)
    it = restoreSelection_.Selects(it->first) ? std::next(it) : files.erase(it);
}

// A member restored to its original location lands in a backed-up folder: a
// selected folder itself, anything below one backed up with its subfolders,
// or a file directly in one backed up without them. Folders between the
// common root and a backed-up folder are made only as files need them.
bool CZipperImplementation::InBackedUpFolders(const std::string& relative, bool folder) const {
  const std::string original = (restoreFolder_ == "/" ? "" : restoreFolder_) + "/" + relative;
  for (const auto& [selected, code] : selection_) {
    std::string path = selected;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (original == path) return true;
    const std::string prefix = path == "/" ? path : path + "/";
    if (original.size() <= prefix.size() || original.compare(0, prefix.size(), prefix) != 0) continue;
    if (code == "3" || (!folder && original.find('/', prefix.size()) == std::string::npos)) return true;
  }
  return false;
}

bool CZipperImplementation::RestoreFiles() {
  folderModes_.clear();
  bool result = true;
  if (!incremental_) {
    result = RestoreFromDate(restoreDate_);
  } else {
    // Back from the date to its set's full archive: older sets hold files
    // that were deleted before it.
    bool full = false;
    for (auto it = backupDates_.rbegin(); it != backupDates_.rend() && !full && !IsStopRequested(); ++it) {
      if (it->startTime > restoreDate_) continue;
      // A failed run may have stored its archive all the same (one that left
      // a file out holds the others): what it holds belongs to the set.
      const bool succeeded = EqualsIgnoreAsciiCase(it->result, "Success");
      result = RestoreFromDate(it->startTime, !succeeded, &full) && result;
    }
  }
  ApplyFolderModes();
  return result;
}

void CZipperImplementation::ApplyFolderModes() {
  auto folder = RestoreFolder::Open(restoreFolder_, false);
  // Deepest first: a parent without search permission would hide its children.
  for (auto it = folderModes_.rbegin(); folder && it != folderModes_.rend(); ++it) {
    if (!folder->SetFolderMode(it->first, it->second))
      MemberFailure("Failure - Couldn't set folder permissions (" + restoreFolder_ + "/" + it->first + ")");
  }
  folderModes_.clear();
}

bool CZipperImplementation::RestoreFromDate(int64_t date, bool ifStored, bool* full) {
  const std::string name = archiveName_->ArchiveNameForDate(date);
  ZipFileFunctions io;
  target_->GetFileFunctions(io);
  std::unique_ptr<ZipReader> reader;
  if (ZipReader::Open(targetFolder_ + name, io, &reader) != kZipOk) {
    if (ifStored) return true;
    logLines_.push_back("Failure - Archive not found or corrupted (" + name + ")");
    return false;
  }
  if (full) *full = BackupSets::CommentSaysFull(reader->Comment()).value_or(false);
  // The original location is where the backed-up folders are; it is never made.
  auto folder = RestoreFolder::Open(restoreFolder_, !restoreSelection_.originalLocation);
  if (!folder) {
    MemberFailure("Failure - Couldn't create directory (" + restoreFolder_ + ")");
    return false;
  }
  logLines_.push_back("Restoring from archive: " + name);
  std::unique_ptr<char[]> buffer(new char[kExtractionBuffer]);
  restoreQueue_ = std::make_unique<RestoreQueue>();
  for (int r = reader->GoToFirstMember(); r == kZipOk && !IsStopRequested(); r = reader->GoToNextMember())
    RestoreMember(*reader, *folder, buffer.get());
  // What workers hold is finished even after a stop: it is already read.
  DrainRestoreQueue();
  restoreQueue_.reset();
  return true;
}

void CZipperImplementation::DrainRestoreQueue() {
  while (restoreQueue_ && !restoreQueue_->members.empty()) FinishQueuedMember();
}

// Queues a file member whose destination is open: its stored data is read
// here, a worker inflates, checks and writes it.
int CZipperImplementation::QueueMember(ZipReader& reader, const ZipMemberEntry& entry, const std::string& destination,
                                       std::unique_ptr<RestoreFile> file) {
  RestoreQueue& queue = *restoreQueue_;
  QueuedMember member(entry, destination, std::move(file));
  int r = reader.ReadRawMember(&member.stored, kQueuedMemberLimit);
  if (r != kZipOk) {
    DrainRestoreQueue();
    MemberFailure("Failure - Couldn't read file in zip (" + destination + ")");
    return r;
  }
  NotifyProgress("Extracting file: " + entry.name, 0, false);
  member.bytes = member.stored.size() + entry.uncompressed_size;
  queue.bytes += member.bytes;
  queue.names.insert(entry.name);
  queue.members.push_back(std::move(member));
  QueuedMember* m = &queue.members.back();
  queue.pool.Submit([m] {
    std::string data;
    m->result = InflateMember(m->stored, m->entry.method, m->entry.uncompressed_size, m->entry.crc, &data);
    m->stored = std::string();
    if (m->result == kZipOk && !m->file->Write(data.data(), data.size())) m->result = kZipIoError;
  });
  while (queue.members.size() >= kMaxQueuedMembers || queue.bytes >= kMaxQueuedBytes) FinishQueuedMember();
  return kZipOk;
}

// Queues a member too large to hold whole: its stored data is read here and
// handed in pieces to a worker, which inflates and writes it meanwhile.
int CZipperImplementation::StreamMember(ZipReader& reader, const ZipMemberEntry& entry,
                                        const std::string& destination, std::unique_ptr<RestoreFile> file) {
  RestoreQueue& queue = *restoreQueue_;
  auto channel = std::make_shared<PieceChannel>(kStreamPiecesAhead);
  queue.names.insert(entry.name);
  queue.members.emplace_back(entry, destination, std::move(file));
  QueuedMember* m = &queue.members.back();
  queue.pool.Submit([m, channel] {
    RestoreFile* out = m->file.get();
    m->result = InflateMemberPieces(*channel, m->entry.method, m->entry.uncompressed_size, m->entry.crc,
                                    [out](const char* data, size_t size) { return out->Write(data, size); });
  });
  const std::string text = "Extracting file: " + entry.name;
  NotifyProgress(text, 0, false);
  uint64_t done = 0;
  for (;;) {
    if (IsStopRequested()) {
      m->stopped = true;
      break;
    }
    std::string piece;
    int r = reader.ReadRawPiece(&piece, kStreamPiece);
    if (r != kZipOk) m->readResult = r;
    if (r != kZipOk || piece.empty()) break;
    done += piece.size();
    NotifyProgress(text, static_cast<int>(done * 100 / std::max<uint64_t>(1, entry.compressed_size)), false);
    if (!channel->Push(std::move(piece))) break;  // the worker has given up on it
  }
  channel->Finish();
  reader.CloseMember();
  return kZipOk;
}

// Waits for the oldest queued member and gives it its name, times and mode.
void CZipperImplementation::FinishQueuedMember() {
  RestoreQueue& queue = *restoreQueue_;
  queue.pool.WaitOldest();
  QueuedMember m = std::move(queue.members.front());
  queue.members.pop_front();
  queue.names.erase(m.entry.name);
  queue.bytes -= m.bytes;
  NotifyProgress("Extracting file: " + m.entry.name, 100, false);
  if (m.stopped) {
    // Nothing to say: the restore ends as interrupted, the copy is removed.
  } else if (m.readResult != kZipOk) {
    MemberFailure("Failure - Couldn't read file in zip (" + m.destination + ")");
  } else if (m.result == kZipCrcMismatch) {
    MemberFailure("Failure - Couldn't close file (" + m.destination + ")");
  } else if (m.result == kZipIoError) {
    MemberFailure("Failure - Couldn't write to file (" + m.destination + ")");
  } else if (m.result != kZipOk) {
    MemberFailure("Failure - Couldn't read file in zip (" + m.destination + ")");
  } else {
    CommitFile(*m.file, m.entry, m.destination);
  }
}

void CZipperImplementation::CommitFile(RestoreFile& file, const ZipMemberEntry& entry,
                                       const std::string& destination) {
  const ZipTimestamp time = entry.BestModificationTime();
  std::optional<mode_t> permissions;
  if (HasUnixType(entry, S_IFREG)) permissions = Permissions(entry);
  if (!file.Commit(time.seconds, time.nanoseconds, (entry.external_attributes & kAttrReadOnly) != 0, permissions)) {
    MemberFailure("Failure - Couldn't create file (" + destination + ")");
    return;
  }
  (*fileMap_)[entry.name].restoreState |= kRestoreDone;
  logLines_.push_back("File restored: " + entry.name);
}

int CZipperImplementation::RestoreMember(ZipReader& reader, RestoreFolder& folder, char* buffer) {
  ZipMemberEntry entry;
  int r = reader.GetMemberInfo(&entry);
  // Members left out are never opened: only the central directory is read.
  if ((r == kZipOk || r == kZipUnsafeName) && !restoreSelection_.Selects(entry.name)) return kZipOk;
  // Log lines keep archive order: what workers hold is finished before
  // anything else is said.
  if (r == kZipUnsafeName) {
    DrainRestoreQueue();
    MemberFailure("Failure - Unsafe member name, not restored (" + entry.name + ")");
    return r;
  }
  if (r != kZipOk) {
    DrainRestoreQueue();
    MemberFailure("Failure - Couldn't read file information");
    return r;
  }
  const std::string relative = entry.IsFolder() ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
  const std::string destination = (restoreFolder_ == "/" ? "" : restoreFolder_) + "/" + relative;
  if (restoreSelection_.originalLocation && !InBackedUpFolders(relative, entry.IsFolder())) {
    if (!entry.IsFolder()) {
      DrainRestoreQueue();
      MemberFailure("Failure - Outside the backed-up folders, not restored (" + entry.name + ")");
    }
    return kZipOk;
  }
  // A name met again in this archive waits for its first copy's file.
  if (restoreQueue_ && restoreQueue_->names.count(entry.name)) DrainRestoreQueue();
  const RestoreFolder::Kind kind = folder.Lookup(relative);

  if (entry.IsFolder()) {
    if (kind != RestoreFolder::Kind::kDirectory && !folder.CreateDirectories(relative)) {
      DrainRestoreQueue();
      MemberFailure("Failure - Couldn't create directory (" + destination + ")");
    } else if (kind == RestoreFolder::Kind::kMissing && HasUnixType(entry, S_IFDIR)) {
      folderModes_.emplace(relative, Permissions(entry));  // the newest archive's mode wins
    }
    return kZipOk;
  }

  CFileInfo& info = (*fileMap_)[entry.name];
  if (!(info.restoreState & kRestoreCounted)) {
    // Counted once, from the newest archive that holds it, however it ends.
    info.restoreState |= kRestoreCounted;
    meter_.AddFile();
    meter_.AddBytes(info.size);
  }
  const uint64_t state = info.restoreState;
  const bool link = HasUnixType(entry, S_IFLNK);
  if (kind == RestoreFolder::Kind::kOther || (kind == RestoreFolder::Kind::kLink && !link)) {
    // A link, a device, or a path through a link: never written through.
    DrainRestoreQueue();
    MemberFailure("Failure - Couldn't create file (" + destination + ")");
    return kZipOk;
  }
  if (kind != RestoreFolder::Kind::kMissing) {
    if (!(state & kRestoreOverwrite)) {
      DrainRestoreQueue();
      logLines_.push_back("File skipped: " + entry.name);
      return kZipOk;
    }
    if (state & kRestoreDone) return kZipOk;  // a newer archive's copy is there
  }

  const bool workable = !link && (entry.method == 0 || entry.method == 8);
  const bool queued =
      workable && entry.compressed_size <= kQueuedMemberLimit && entry.uncompressed_size <= kQueuedMemberLimit;
  if (!workable || restoreQueue_->workers == 0) DrainRestoreQueue();
  if ((r = reader.OpenMember()) != kZipOk) {
    DrainRestoreQueue();
    MemberFailure("Failure - Couldn't open file in zip (" + destination + ") [" + std::to_string(r) + "]");
    return r;
  }
  const std::string parent = ParentOf(relative);
  if (!parent.empty() && folder.Lookup(parent) != RestoreFolder::Kind::kDirectory &&
      !folder.CreateDirectories(parent)) {
    DrainRestoreQueue();
    MemberFailure("Failure - Couldn't create directory for file (" + restoreFolder_ + "/" + parent + ")");
  }
  if (link) {
    if ((r = RestoreLink(reader, folder, entry, relative, buffer)) != kZipOk) return r;
    (*fileMap_)[entry.name].restoreState |= kRestoreDone;
    logLines_.push_back("File restored: " + entry.name);
    return kZipOk;
  }
  auto file = folder.CreateFile(relative);
  if (!file) {
    DrainRestoreQueue();
    MemberFailure("Failure - Couldn't create file (" + destination + ")");
    reader.CloseMember();
    return kZipIoError;
  }
  if (queued) return QueueMember(reader, entry, destination, std::move(file));
  if (workable && restoreQueue_->workers > 0) return StreamMember(reader, entry, destination, std::move(file));

  r = ExtractMember(reader, entry, destination, buffer,
                    [&file](const char* data, size_t size) { return file->Write(data, size); });
  if (r != kZipOk) return r;  // the partial copy is removed with `file`
  CommitFile(*file, entry, destination);
  return kZipOk;
}

// A link member's data is its text; the link is made as it stands, and the
// folder walk never follows it later.
int CZipperImplementation::RestoreLink(ZipReader& reader, RestoreFolder& folder, const ZipMemberEntry& entry,
                                       const std::string& relative, char* buffer) {
  const std::string destination = restoreFolder_ + "/" + relative;
  std::string text;
  int r = ExtractMember(reader, entry, destination, buffer, [&text](const char* data, size_t size) {
    text.append(data, size);
    return text.size() <= kMaxLinkText;
  });
  if (r != kZipOk) return r;
  const ZipTimestamp time = entry.BestModificationTime();
  if (text.empty() || text.find('\0') != std::string::npos ||
      !folder.CreateLink(relative, text, time.seconds, time.nanoseconds)) {
    MemberFailure("Failure - Couldn't create file (" + destination + ")");
    return kZipIoError;
  }
  return kZipOk;
}

// Reads the open member to its end into `sink`, with progress; the CRC is
// checked before the caller gives the result its name, so a damaged member
// never leaves a file that looks complete.
int CZipperImplementation::ExtractMember(ZipReader& reader, const ZipMemberEntry& entry,
                                         const std::string& destination, char* buffer,
                                         const std::function<bool(const char*, size_t)>& sink) {
  const std::string text = "Extracting file: " + entry.name;
  NotifyProgress(text, 0, false);
  bool ok = true;
  uint64_t done = 0;
  for (;;) {
    int64_t n = reader.ReadMember(buffer, kExtractionBuffer);
    if (n < 0) {
      MemberFailure("Failure - Couldn't read file in zip (" + destination + ")");
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!sink(buffer, static_cast<size_t>(n))) {
      MemberFailure("Failure - Couldn't write to file (" + destination + ")");
      ok = false;
      break;
    }
    done += static_cast<uint64_t>(n);
    NotifyProgress(text, entry.uncompressed_size ? static_cast<int>(done * 100 / entry.uncompressed_size) : 100, false);
    if (IsStopRequested()) {
      ok = false;
      break;
    }
  }
  NotifyProgress(text, 100, false);
  int closed = reader.CloseMember();
  if (ok && closed != kZipOk) {
    MemberFailure("Failure - Couldn't close file (" + destination + ")");
    return closed;
  }
  return ok ? kZipOk : kZipIoError;
}

}  // namespace stowline
