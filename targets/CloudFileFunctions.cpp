/*
 * Implements the cloud target's ZIP I/O table over a CloudTransfer. Opening for reading looks the
 * name up in the cloud and returns a new CMegaFile. Opening for writing discards any earlier
 * staged archive, creates a staging file and returns the transfer itself as the stream, which
 * IsStaging uses to tell the two kinds apart. TransferPosition is shared by all callbacks: Open
 * resets it, Read, Write and Seek advance or set it, Tell reports it, and closing a writing stream
 * keeps it as the archive size.
 */
#include "targets/CloudFileFunctions.h"

#include <unistd.h>

#include <cerrno>

#include "cloud/FileNode.h"
#include "cloud/MegaSupport.h"
#include "targets/CMegaFile.h"
#include "targets/CloudStaging.h"
#include "platform/SystemError.h"
#include "targets/TransferState.h"

namespace stowline {

// Repeated calls find staging null and an empty path, which Remove accepts without touching the
// disk.
void CloudTransfer::Discard() {
  if (staging != nullptr) std::fclose(staging);
  staging = nullptr;
  CloudStaging::Remove(stagingPath);
  stagingPath.clear();
  remotePath.clear();
  size = 0;
}

namespace {

CloudTransfer* AsTransfer(void* opaque) { return static_cast<CloudTransfer*>(opaque); }

// The staging file is local: its faults are the system's, named with the file.
void RecordStagingFailure(int error, const std::string& what) {
  SystemErrorCause cause = DescribeSystemError(error);
  RecordTransferFailure({0, cause.transient, cause.words}, what);
}

// A writing stream is the opaque pointer itself, so equality identifies it; a CMegaFile is a
// separate object and never equals the transfer.
bool IsStaging(void* opaque, void* stream) { return stream != nullptr && stream == opaque; }

void* OpenForReading(CloudTransfer* transfer, const char* name) {
  fileNode* node = transfer->client->OpenForDownload(name);
  if (node == nullptr) {
    std::string detail = "Couldn't read remote file " + std::string(name);
    if (!transfer->client->LastErrorText().empty())
      detail += ": " + transfer->client->LastErrorText();
    RecordTransferFailure({CMegaSupport::kNoNodeAtPath, false,
                           "The file does not exist in the cloud or could not be read"},
                          detail);
    return nullptr;
  }
  // The returned CMegaFile is deleted by CloudClose.
  return new CMegaFile(transfer->client, node);
}

void* OpenForWriting(CloudTransfer* transfer, const char* name) {
  // A new archive replaces a staged one that was never uploaded.
  transfer->Discard();
  std::string path;
  // errno is cleared first so the value read on failure comes from Create's own calls.
  errno = 0;
  int fd = CloudStaging::Create(CloudStaging::Folder(), path);
  if (fd < 0) {
    // All staging names taken leaves errno at EEXIST, which is no plain cause.
    RecordStagingFailure(errno == EEXIST ? EMFILE : errno,
                         "Couldn't create a staging file in " + CloudStaging::Folder());
    return nullptr;
  }
  // stagingPath is set before fdopen so that a failure below still lets Discard remove the created
  // file.
  transfer->stagingPath = path;
  transfer->staging = fdopen(fd, "w+b");
  if (transfer->staging == nullptr) {
    RecordStagingFailure(errno, "Couldn't open the staging file " + path);
    // fdopen failed, so the descriptor is still open and is closed here before Discard removes the
    // file.
    close(fd);
    transfer->Discard();
    return nullptr;
  }
  transfer->remotePath = name;
  return transfer;
}

void* CloudOpen(void* opaque, const char* name, int mode) {
  CloudTransfer* transfer = AsTransfer(opaque);
  ClearTransferFailure();
  // Each open restarts the shared position counter, so Tell counts from the start of the newly
  // opened stream.
  TransferPosition = 0;
  if (transfer == nullptr || transfer->client == nullptr || name == nullptr) return nullptr;
  // The low two bits hold the access mode; only a plain read opens a download, and a mode with
  // neither the write nor the create flag is refused.
  if ((mode & 3) == kZipOpenRead) return OpenForReading(transfer, name);
  if ((mode & (kZipOpenWrite | kZipOpenCreate)) == 0) return nullptr;
  return OpenForWriting(transfer, name);
}

size_t CloudRead(void* opaque, void* stream, void* buffer, size_t size) {
  // A writing stream cannot be read, so reads of it return 0.
  if (stream == nullptr || IsStaging(opaque, stream)) return 0;
  size_t n = static_cast<CMegaFile*>(stream)->Read(buffer, size);
  TransferPosition += n;
  return n;
}

size_t CloudWrite(void* opaque, void* stream, const void* buffer, size_t size) {
  if (!IsStaging(opaque, stream)) return 0;
  CloudTransfer* transfer = AsTransfer(opaque);
  if (transfer->staging == nullptr) return 0;
  errno = 0;
  size_t n = std::fwrite(buffer, 1, size, transfer->staging);
  // A short write records its cause but still counts the bytes that did go out, keeping Tell equal
  // to the file's length.
  if (n != size) RecordStagingFailure(errno, "Couldn't write the staging file " + transfer->stagingPath);
  TransferPosition += n;
  return n;
}

uint64_t CloudTell(void*, void*) { return TransferPosition; }

int CloudSeek(void* opaque, void*& stream, int64_t offset, int origin) {
  if (stream == nullptr) return -1;
  if (IsStaging(opaque, stream)) {
    // Archives are written as streams and never seeked; should one be, the
    // staging file moves with it so that Tell stays true.
    CloudTransfer* transfer = AsTransfer(opaque);
    // Maps origins 0, 1 and 2 to SEEK_SET, SEEK_CUR and SEEK_END; the range check below guards the
    // index.
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (transfer->staging == nullptr || origin < 0 || origin > 2 ||
        fseeko(transfer->staging, off_t(offset), kWhence[origin]) != 0)
      return -1;
    TransferPosition = uint64_t(ftello(transfer->staging));
    return 0;
  }
  CMegaFile* file = static_cast<CMegaFile*>(stream);
  if (!file->Seek(offset, origin)) return -1;
  TransferPosition = file->Position();
  return 0;
}

int CloudClose(void* opaque, void* stream) {
  if (stream == nullptr) return -1;
  if (IsStaging(opaque, stream)) {
    CloudTransfer* transfer = AsTransfer(opaque);
    if (transfer->staging == nullptr) return -1;
    errno = 0;
    int r = std::fclose(transfer->staging);
    transfer->staging = nullptr;
    // At close the position equals the number of bytes written, which is kept as the archive size.
    transfer->size = TransferPosition;
    if (r != 0) RecordStagingFailure(errno, "Couldn't write the staging file " + transfer->stagingPath);
    return r == 0 ? 0 : -1;
  }
  CMegaFile* file = static_cast<CMegaFile*>(stream);
  if (file->Node() != nullptr) file->Node()->downloadUrl.clear();
  delete file;
  return 0;
}

int CloudTestError(void* opaque, void* stream) {
  if (stream == nullptr) return 1;
  if (IsStaging(opaque, stream)) {
    std::FILE* f = AsTransfer(opaque)->staging;
    // A writing stream reports an error once its stream is gone or its stdio error flag is set;
    // reading streams never report one.
    return f == nullptr || std::ferror(f) != 0;
  }
  return 0;
}

}  // namespace

// Installs the callbacks and stores the transfer as the opaque pointer handed back to each of
// them.
void FillCloudFileFunctions(ZipFileFunctions& table, CloudTransfer* transfer) {
  table.Open = CloudOpen;
  table.Read = CloudRead;
  table.Write = CloudWrite;
  table.Tell = CloudTell;
  table.Seek = CloudSeek;
  table.Close = CloudClose;
  table.TestError = CloudTestError;
  table.Opaque = transfer;
}

}  // namespace stowline
