// Restore of the members of a backup date into the restore folder. Member
// names are outside input: only safe relative names are extracted, and only
// below the restore folder (RestoreFolder never follows a link).
#include <sys/stat.h>

#include <memory>

#include "engine/CZipperImplementation.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

constexpr size_t kExtractionBuffer = 16384;
// The longest link text a restore accepts (PATH_MAX less the terminator).
constexpr size_t kMaxLinkText = 4095;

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

bool CZipperImplementation::RestoreFiles() {
  folderModes_.clear();
  bool result = true;
  if (!incremental_) {
    result = RestoreFromDate(restoreDate_);
  } else {
    for (auto it = backupDates_.rbegin(); it != backupDates_.rend() && !IsStopRequested(); ++it) {
      if (it->startTime > restoreDate_ || !EqualsIgnoreAsciiCase(it->result, "Success")) continue;
      result = RestoreFromDate(it->startTime);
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

bool CZipperImplementation::RestoreFromDate(int64_t date) {
  const std::string name = archiveName_->ArchiveNameForDate(date);
  ZipFileFunctions io;
  target_->GetFileFunctions(io);
  std::unique_ptr<ZipReader> reader;
  if (ZipReader::Open(targetFolder_ + name, io, &reader) != kZipOk) {
    logLines_.push_back("Failure - Archive not found or corrupted (" + name + ")");
    return false;
  }
  auto folder = RestoreFolder::Open(restoreFolder_, true);
  if (!folder) {
    MemberFailure("Failure - Couldn't create directory (" + restoreFolder_ + ")");
    return false;
  }
  logLines_.push_back("Restoring from archive: " + name);
  std::unique_ptr<char[]> buffer(new char[kExtractionBuffer]);
  for (int r = reader->GoToFirstMember(); r == kZipOk && !IsStopRequested(); r = reader->GoToNextMember())
    RestoreMember(*reader, *folder, buffer.get());
  return true;
}

int CZipperImplementation::RestoreMember(ZipReader& reader, RestoreFolder& folder, char* buffer) {
  ZipMemberEntry entry;
  int r = reader.GetMemberInfo(&entry);
  if (r == kZipUnsafeName) {
    MemberFailure("Failure - Unsafe member name, not restored (" + entry.name + ")");
    return r;
  }
  if (r != kZipOk) {
    MemberFailure("Failure - Couldn't read file information");
    return r;
  }
  const std::string relative = entry.IsFolder() ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
  const std::string destination = restoreFolder_ + "/" + relative;
  const RestoreFolder::Kind kind = folder.Lookup(relative);

  if (entry.IsFolder()) {
    if (kind != RestoreFolder::Kind::kDirectory && !folder.CreateDirectories(relative)) {
      MemberFailure("Failure - Couldn't create directory (" + destination + ")");
    } else if (kind == RestoreFolder::Kind::kMissing && HasUnixType(entry, S_IFDIR)) {
      folderModes_.emplace(relative, Permissions(entry));  // the newest archive's mode wins
    }
    return kZipOk;
  }

  CFileInfo& info = (*fileMap_)[entry.name];
  const bool link = HasUnixType(entry, S_IFLNK);
  if (kind == RestoreFolder::Kind::kOther || (kind == RestoreFolder::Kind::kLink && !link)) {
    // A link, a device, or a path through a link: never written through.
    MemberFailure("Failure - Couldn't create file (" + destination + ")");
    return kZipOk;
  }
  if (kind != RestoreFolder::Kind::kMissing) {
    if (!(info.restoreState & kRestoreOverwrite)) {
      logLines_.push_back("File skipped: " + entry.name);
      return kZipOk;
    }
    if (info.restoreState & kRestoreDone) return kZipOk;  // a newer archive's copy is there
  }

  if ((r = reader.OpenMember()) != kZipOk) {
    MemberFailure("Failure - Couldn't open file in zip (" + destination + ") [" + std::to_string(r) + "]");
    return r;
  }
  const std::string parent = ParentOf(relative);
  if (!parent.empty() && folder.Lookup(parent) != RestoreFolder::Kind::kDirectory &&
      !folder.CreateDirectories(parent))
    MemberFailure("Failure - Couldn't create directory for file (" + restoreFolder_ + "/" + parent + ")");
  if (link) {
    if ((r = RestoreLink(reader, folder, entry, relative, buffer)) != kZipOk) return r;
    info.restoreState |= kRestoreDone;
    logLines_.push_back("File restored: " + entry.name);
    return kZipOk;
  }
  auto file = folder.CreateFile(relative);
  if (!file) {
    MemberFailure("Failure - Couldn't create file (" + destination + ")");
    reader.CloseMember();
    return kZipIoError;
  }

  r = ExtractMember(reader, entry, destination, buffer,
                    [&file](const char* data, size_t size) { return file->Write(data, size); });
  if (r != kZipOk) return r;  // the partial copy is removed with `file`
  const ZipTimestamp time = entry.BestModificationTime();
  std::optional<mode_t> permissions;
  if (HasUnixType(entry, S_IFREG)) permissions = Permissions(entry);
  if (!file->Commit(time.seconds, time.nanoseconds, (entry.external_attributes & kAttrReadOnly) != 0,
                    permissions)) {
    MemberFailure("Failure - Couldn't create file (" + destination + ")");
    return kZipIoError;
  }
  info.restoreState |= kRestoreDone;
  logLines_.push_back("File restored: " + entry.name);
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
