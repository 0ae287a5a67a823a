/*
 * Backs a ZIP I/O table with stdio files so the archive code can read and write a local archive.
 * Each entry ignores its opaque first argument and treats the stream as a FILE*, and a null stream
 * makes every entry fail or return zero. Failed opens, short writes, seeks and closes record errno
 * through RecordSystemFailure, so the cause can be read after the table reports failure.
 */
#include "targets/FolderFileFunctions.h"

#include <cerrno>
#include <cstdio>

#include "targets/TransferState.h"

namespace stowline {

namespace {

FILE* AsFile(void* stream) { return static_cast<FILE*>(stream); }

void* FolderOpen(void*, const char* name, int mode) {
  const char* how = nullptr;
  // Exactly the read bits pick read-only. Otherwise updating an existing archive is checked before
  // creating one, and "wb" truncates any file already there.
  if ((mode & 3) == kZipOpenRead) how = "rb";
  else if (mode & kZipOpenExisting) how = "r+b";
  else if (mode & kZipOpenCreate) how = "wb";
  if (how == nullptr || name == nullptr) return nullptr;
  // Cleared before fopen so that a failure left by an earlier stream is not mistaken for this
  // one's.
  ClearTransferFailure();
  FILE* file = std::fopen(name, how);
  if (file == nullptr) RecordSystemFailure(errno);
  return file;
}

size_t FolderRead(void*, void* stream, void* buffer, size_t size) {
  return stream ? std::fread(buffer, 1, size, AsFile(stream)) : 0;
}

// A short write leaves its reason (a full disk, an unplugged one) behind.
size_t FolderWrite(void*, void* stream, const void* buffer, size_t size) {
  if (!stream) return 0;
  // Zeroed so that the errno recorded after a short write comes from this fwrite, not from an
  // earlier call.
  errno = 0;
  size_t n = std::fwrite(buffer, 1, size, AsFile(stream));
  if (n != size) RecordSystemFailure(errno);
  return n;
}

uint64_t FolderTell(void*, void* stream) {
  off_t pos = stream ? ftello(AsFile(stream)) : -1;
  return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

int FolderSeek(void*, void*& stream, int64_t offset, int origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!stream || origin < 0 || origin > 2) return -1;
  if (fseeko(AsFile(stream), static_cast<off_t>(offset), kWhence[origin]) == 0) return 0;
  RecordSystemFailure(errno);
  return -1;
}

// Buffered bytes reach the disk here, so a full disk may show only now.
int FolderClose(void*, void* stream) {
  if (!stream) return -1;
  errno = 0;
  int r = std::fclose(AsFile(stream));
  if (r != 0) RecordSystemFailure(errno);
  return r;
}

int FolderTestError(void*, void* stream) { return stream ? std::ferror(AsFile(stream)) : 1; }

}  // namespace

void FillFolderFileFunctions(ZipFileFunctions& table) {
  table.Open = FolderOpen;
  table.Read = FolderRead;
  table.Write = FolderWrite;
  table.Tell = FolderTell;
  table.Seek = FolderSeek;
  table.Close = FolderClose;
  table.TestError = FolderTestError;
  table.Opaque = nullptr;
}

}  // namespace stowline
