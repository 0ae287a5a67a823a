// The backup passes: one archive volume per pass, files read in 1 MiB blocks.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "config/ConfigFile.h"
#include "engine/CZipperImplementation.h"
#include "platform/FileUtil.h"
#include "platform/Processors.h"
#include "platform/SystemError.h"
#include "targets/TransferState.h"

namespace stowline {

namespace {

constexpr size_t kMaxCommentBytes = 2047;
constexpr int kUploadAttempts = 6;
constexpr int kFirstUploadWait = 1024;

// Cuts UTF-8 text to at most `bytes` without splitting a character.
std::string CutUtf8(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// "1 file", "2 files".
std::string CountOf(int count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "Failure - Couldn't read file (%s)" with the system's reason when known.
std::string ReadFailure(const BackupPipeline::File& file) {
  std::string text = "Failure - Couldn't read file (" + file.path + ")";
  if (file.error != 0) text += ": " + DescribeSystemError(file.error).words;
  return text;
}

// The exact times a member carries beside its MS-DOS time.
ZipMemberTimes MemberTimes(const FileEntry& entry) {
  return {{entry.lastWriteTime, entry.lastWriteNanoseconds},
          {entry.lastAccessTime, entry.lastAccessNanoseconds},
          {entry.creationTime, entry.creationNanoseconds}};
}

// The Windows bits of `attributes` with the Unix type and mode of `entry` in
// the high word, as Info-ZIP stores them (a link: S_IFLNK and its mode).
uint32_t ExternalAttributes(uint32_t attributes, const FileEntry& entry) {
  return (entry.mode << 16) | (attributes & 0xFFFF);
}

}  // namespace

std::function<void(const std::string&)>& CZipperImplementation::BlockReadHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void CZipperImplementation::SetBlockReadHookForTesting(std::function<void(const std::string& path)> hook) {
  BlockReadHook() = std::move(hook);
}

std::string CZipperImplementation::VolumeName(int number) const {
  size_t slash = archivePath_.rfind('/');
  size_t dot = archivePath_.rfind('.');
  std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                         ? archivePath_
                         : archivePath_.substr(0, dot);
  char extension[16];
  std::snprintf(extension, sizeof extension, ".z%02d", number);
  return stem + extension;
}

std::string CZipperImplementation::ArchiveComment() const {
  // The pattern as stored in the file, not as an archive's comment replaced it.
  return "1057=" + std::to_string(incremental_ ? 1 : 0) + "\n1035=" +
         ConfigFile::ReadText(configurationPath_, 1035) + "\n";
}

bool CZipperImplementation::ProcessArchive() {
  if (volumeContinuation_) {
    if (!writer_ || writer_->OpenNextVolume() != kZipOk) {
      ArchiveFailed(ArchiveStep::kCreate);
      DeleteArchive(true);
      ArchiveLost();
      return false;
    }
  } else if (config_.incremental != 0 && archiveNameTaken_) {
    // An earlier archive of the same name is part of the backup set: writing
    // over it (or deleting it when nothing changed) would lose its files.
    statusOverride_ = "Failure - Archive already exists (" + archivePath_ + ")";
    return false;
  } else if (!CreateArchive(archivePath_)) {
    return false;
  }

  bool result;
  if (!scanned_) {
    NotifyProgress("Scanning folders...", 0, true);
    bool ok = ScanSelection() && AddFolders();
    scanned_ = true;
    meter_.SetTotals(pendingFiles_.size(), scannedBytes_);
    NotifyProgress("Scanning folders...", 0, true);
    result = ok && AddPendingFiles();
  } else {
    result = AddPendingFiles();
  }

  if (volumeContinuation_) {
    if (writer_->CloseVolume() != kZipOk) {
      ArchiveFailed(ArchiveStep::kClose);
      result = false;
    }
  } else if (!CloseArchive(ArchiveComment())) {
    if (!IsStopRequested()) ArchiveFailed(ArchiveStep::kClose);
    result = false;
  }
  if (!volumeContinuation_) {
    meter_.Settle();
    NotifyProgress("Total number of files processed: " + std::to_string(filesArchived_), 100, true);
  }

  if (incremental_ && filesArchived_ == 0 && foldersArchived_ == 0 && !volumeContinuation_) {
    DeleteArchive(!result);
    return result;
  }
  if (IsStopRequested() || !result) {
    // Volumes of an unfinished archive are of no use to anybody.
    DeleteArchive(true);
    ArchiveLost();
    return result;
  }
  if (volumeContinuation_) {
    const std::string volume = VolumeName(volumeCount_ + 1);
    ++volumeCount_;
    ClearTransferFailure();
    result = target_->RenameFile(WritePath(archivePath_), WritePath(volume));
    if (!result) ArchiveFailed(ArchiveStep::kClose);
    if (result) result = UploadArchive(volume);
  } else {
    result = PublishArchive() && UploadArchive(archivePath_);
  }
  if (!result) ArchiveLost();
  return result;
}

std::string CZipperImplementation::ArchiveFailureStatus(ArchiveStep step) const {
  const TransferCause& cause = LastTransferCause;
  const std::string path = "(" + archivePath_ + ")";
  std::string text;
  if (cause.words.empty() || (cause.number == 0 && cause.transient)) {
    // A full or unplugged disk, or a cause the target could not tell.
    text = "Failure - Couldn't create zip file " + path;
  } else if (cause.number == 0) {
    text = "Failure - Couldn't write zip file " + path;  // refused: permissions, read-only
  } else if (!cause.transient) {
    text = "Failure - Couldn't store zip file " + path;  // refused by the server
  } else {
    const char* format = step == ArchiveStep::kCreate  ? "Failure - Couldn't open remote file (%d)"
                         : step == ArchiveStep::kWrite ? "Failure - Couldn't upload file part (%d)"
                                                       : "Failure - Couldn't close remote file (%d)";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, cause.number);
    text = buffer;
  }
  return WithTransferCause(text);
}

void CZipperImplementation::ArchiveFailed(ArchiveStep step) {
  if (archiveFailed_) return;
  archiveFailed_ = true;
  statusOverride_ = ArchiveFailureStatus(step);
}

void CZipperImplementation::MemberFailed(const std::string& path) {
  ++filesFailed_;
  if (!writer_->Failed()) {
    // The writer refused this member only; the archive goes on.
    logLines_.push_back("Failure - Couldn't add file to the archive (" + path + ")");
    return;
  }
  ArchiveFailed(ArchiveStep::kWrite);
  logLines_.push_back(WithTransferCause("Failure - Couldn't add file to the archive (" + path + ")"));
}

void CZipperImplementation::ArchiveLost() {
  foldersArchived_ = 0;  // nor are its folders
  if (filesArchived_ == 0) return;
  const std::string name = archivePath_.substr(archivePath_.rfind('/') + 1);
  logLines_.push_back("Failure - Archive lost (" + name + "): it was not stored, so " + CountOf(filesArchived_, "file") +
                      " in it " + (filesArchived_ == 1 ? "is" : "are") + " not backed up");
  filesFailed_ += filesArchived_;
  filesArchived_ = 0;
}

std::string CZipperImplementation::WritePath(const std::string& path) const {
  // A target that stages archives locally uploads only complete ones.
  if (target_->NeedsUpload() || !partialName_) return path;
  return partialName_->For(path);
}

// Gives the volumes, then the archive itself, their final names: a file under
// a final name is always complete, and the archive appears last.
bool CZipperImplementation::PublishArchive() {
  auto publish = [this](const std::string& path) {
    ClearTransferFailure();
    if (WritePath(path) == path || target_->RenameFile(WritePath(path), path)) return true;
    logLines_.push_back(WithTransferCause("Failure - Couldn't rename archive (" + WritePath(path) + ")"));
    ArchiveFailed(ArchiveStep::kClose);
    return false;
  };
  for (int k = 1; k <= volumeCount_; ++k) {
    if (!publish(VolumeName(k))) return false;
  }
  return publish(archivePath_);
}

// Removes what killed runs of this configuration left in the target. Only
// files under this configuration's temporary names go; a run that does not
// hold the run lock could take a running run's file for a leftover.
void CZipperImplementation::RemovePartialArchives() {
  if (!runLock_ || target_->NeedsUpload() || !partialName_) return;
  bool found = false;
  std::string error;
  if (!target_->FindFirst(found, targetFolder_, error)) return;
  std::vector<std::string> leftovers;
  while (found) {
    bool isFile = false;
    std::string name;
    uint64_t size = 0;
    target_->FindNext(found, isFile, name, size);
    if (isFile && partialName_->IsLeftover(name)) leftovers.push_back(name);
  }
  target_->FindClose();
  for (const std::string& name : leftovers) {
    if (RemoveUnfinished(targetFolder_ + name))
      logLines_.push_back("Removed unfinished archive of an earlier run: " + name);
  }
}

bool CZipperImplementation::RemoveUnfinished(const std::string& path) {
  // A remote target that cannot remove a file says why; the user must learn
  // that an unfinished archive is left behind.
  ClearTransferFailure();
  target_->DeleteFile(path);
  if (LastTransferError.empty()) return true;
  logLines_.push_back("Failure - Couldn't delete unfinished archive (" + path + ")");
  logLines_.push_back(LastTransferError);
  return false;
}

void CZipperImplementation::DeleteArchive(bool withVolumes) {
  writer_.reset();
  RemoveUnfinished(WritePath(archivePath_));
  if (!withVolumes) return;
  for (int k = 1; k <= volumeCount_; ++k) RemoveUnfinished(WritePath(VolumeName(k)));
}

bool CZipperImplementation::CreateArchive(const std::string& path) {
  if (writer_) CloseArchive("");
  if (path.empty()) {
    statusOverride_ = "Failure - File path is empty";
    return false;
  }
  ZipFileFunctions io;
  target_->GetFileFunctions(io);
  int r = ZipWriter::Create(WritePath(path), io, target_->IsSequential(), &writer_);
  if (!LastTransferError.empty()) logLines_.push_back(LastTransferError);
  if (r != kZipOk) {
    writer_.reset();
    archiveFailed_ = false;
    ArchiveFailed(ArchiveStep::kCreate);
    return false;
  }
  archiveFailed_ = false;
  return true;
}

bool CZipperImplementation::CloseArchive(const std::string& comment) {
  if (!writer_) return false;
  int r = writer_->Close(CutUtf8(comment, kMaxCommentBytes));
  writer_.reset();
  return r == kZipOk;
}

bool CZipperImplementation::AddFolders() {
  for (const auto& folder : folders_) {
    if (folder->leftOut) continue;
    auto entry = StatPath(folder->path);
    uint32_t attributes = entry ? ExternalAttributes(entry->attributes | kAttrDirectory, *entry) : kAttrDirectory;
    ZipLocalTime time = entry ? ZipLocalTimeFromTime(entry->lastWriteTime) : ZipLocalTime{};
    std::optional<ZipMemberTimes> exact;
    if (entry) exact = MemberTimes(*entry);
    if (writer_->AddFolder(folder->memberName, time, attributes, exact) == kZipOk) {
      logLines_.push_back("Added folder: " + folder->memberName);
      ++foldersArchived_;
    }
  }
  return true;
}

unsigned CZipperImplementation::WorkerThreads() {
  const int forced = WorkerCountOverride();
  return forced >= 0 ? static_cast<unsigned>(forced) : UsableProcessors();
}

int& CZipperImplementation::WorkerCountOverride() {
  static int workers = -1;
  return workers;
}

void CZipperImplementation::SetWorkerCountForTesting(int workers) { WorkerCountOverride() = workers; }

bool CZipperImplementation::AddPendingFiles() {
  volumeContinuation_ = false;
  if (!pipeline_) {
    pipeline_ = std::make_unique<BackupPipeline>(pendingFiles_, compressionLevel_, WorkerThreads(),
                                                 [this] { return IsStopRequested(); }, BlockReadHook());
  }
  // A stop leaves the rest pending; the pass then removes its archive.
  while (!IsStopRequested()) {
    BackupPipeline::Piece* piece = pipeline_->Next();
    if (piece == nullptr) break;
    WritePiece(*piece);
    const bool memberLeftOpen = !piece->last;
    const std::string path = piece->file->path;
    pipeline_->Pop();
    if (writer_->Failed()) {
      // The archive cannot be completed: the files after this one are not
      // read for it, and the log says how many stay out.
      if (memberLeftOpen) MemberFailed(path);
      const size_t left = pipeline_->FilesLeft() - (memberLeftOpen ? 1 : 0);
      if (left > 0) {
        filesFailed_ += static_cast<int>(left);
        logLines_.push_back("Failure - " + CountOf(static_cast<int>(left), "more file") + (left == 1 ? " was" : " were") + " not archived");
      }
      pipeline_.reset();
      pendingFiles_.clear();
      return false;
    }
    if (writer_->VolumeFull()) {
      volumeContinuation_ = true;  // the pipeline goes on in the next volume
      return true;
    }
  }
  pipeline_.reset();
  return true;
}

void CZipperImplementation::FileFailed(const std::string& status) {
  statusOverride_ = status;
  logLines_.push_back(status);
  ++filesFailed_;
}

// Writes one piece of a file into its member: the first opens the member,
// the last closes it and counts the file.
void CZipperImplementation::WritePiece(BackupPipeline::Piece& piece) {
  const BackupPipeline::File& file = *piece.file;
  const std::string& name = file.pending.name;
  const std::string text = "Archiving file: " + name;
  meter_.AddBytes(piece.rawSize);
  if (piece.last) meter_.AddFile();
  if (piece.first) {
    if (!file.opened) {
      FileFailed(ReadFailure(file));
      return;
    }
    // The times the file had before the read: a change made while it is read
    // is newer than the archived copy, so the next run takes the file again.
    memberName_ = FileMemberName(*file.pending.folder, name, file.pending.rootLength);
    memberOk_ = writer_->OpenMember(memberName_,
                                    ZipLocalTimeFromTime(file.before.lastWriteTime),
                                    ExternalAttributes(file.pending.attributes, file.before), kZipDeflated,
                                    compressionLevel_, MemberTimes(file.before), file.size) == kZipOk;
    memberBytes_ = 0;
    compressionFailed_ = false;
    NotifyProgress(text, 0, false);
  }
  if (memberOk_ && !piece.data.ok) {
    // The member's stream is ended where it stands, so it stays readable.
    static const unsigned char kEmptyFinalBlock[] = {0x03, 0x00};
    compressionFailed_ = true;
    writer_->WritePiece(kEmptyFinalBlock, sizeof kEmptyFinalBlock, 0, 0, false);
    memberOk_ = false;
  } else if (memberOk_) {
    memberOk_ = writer_->WritePiece(piece.data.bytes.data(), piece.data.bytes.size(), piece.rawSize, piece.data.crc,
                                    piece.data.text) == kZipOk;
  }
  memberBytes_ += piece.rawSize;
  if (!piece.last) {
    NotifyProgress(text, file.size ? static_cast<int>(memberBytes_ * 100 / file.size) : 100, false);
    return;
  }

  NotifyProgress(text, 100, false);
  if (writer_->MemberOpen() && writer_->CloseMember() != kZipOk) memberOk_ = false;
  if (compressionFailed_) {
    FileFailed("Failure - Failed to allocate memory");
  } else if (!file.readOk) {
    // A member cut short by a read error must not pass for a good copy.
    FileFailed(ReadFailure(file));
  } else if (!memberOk_) {
    MemberFailed(file.path);
  } else {
    // Only a member that is complete in the archive counts as added.
    logLines_.push_back("Added file: " + memberName_);
    ++filesArchived_;
  }
}

bool CZipperImplementation::UploadArchive(const std::string& path) {
  if (!target_->NeedsUpload()) return true;
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string text = "Uploading archive " + name + " to server...";
  NotifyProgress(text, 0, true);
  bool success = false;
  std::string lastError;
  int wait = kFirstUploadWait;
  for (int attempt = 0; attempt < kUploadAttempts && !success; ++attempt) {
    std::string error;
    bool healthy = target_->BeginUpload(error);
    int percent = 0;
    while (healthy && !IsStopRequested() && target_->UploadPart(healthy, percent, error))
      NotifyProgress(text, percent, false);
    const bool cancel = IsStopRequested() || !healthy;
    success = target_->EndUpload(cancel, error) && healthy;
    if (!success && !error.empty()) {
      logLines_.push_back(error);
      lastError = error;
    }
    if (!success) {
      if (IsStopRequested()) break;
      UploadSleep()(wait);
      wait *= 2;
    }
  }
  target_->DiscardLocalCopy();
  if (!success && !lastError.empty()) statusOverride_ = lastError;
  if (success) NotifyProgress("Archive uploaded successfully!", 100, true);
  return success;
}

}  // namespace stowline
