#include "targets/RcloneFileFunctions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "targets/TransferState.h"

namespace stowline {

namespace {

std::atomic<uint64_t> bytesFetched{0};

struct RcloneStream {
  std::string path;
  bool reading = false;
  bool failed = false;
  uint64_t position = 0;
  uint64_t size = 0;  // reading only
  std::unique_ptr<RcloneProcess> process;
  uint64_t processPosition = 0;  // where the running command's next byte lies
  // Reading: the bytes fetched last into memory, from windowStart on.
  std::string window;
  uint64_t windowStart = 0;
};

RcloneStream* AsStream(void* stream) { return static_cast<RcloneStream*>(stream); }
RcloneRemote* AsRemote(void* opaque) { return static_cast<RcloneRemote*>(opaque); }

void Fail(RcloneStream* stream, const std::string& status) {
  if (stream) stream->failed = true;
  LastTransferError = status;
}

// Ends a command that failed and makes its reason the stream's status.
void FailWithProcess(RcloneStream* stream, RclonePhase phase) {
  RcloneResult result;
  result.exitCode = stream->process->Wait();
  result.errorLine = stream->process->ErrorLine();
  stream->process.reset();
  Fail(stream, RcloneFailureText(phase, result));
}

bool StartCat(RcloneStream* stream, uint64_t offset, uint64_t count) {
  std::string error;
  std::vector<std::string> args = {"cat", "--offset=" + std::to_string(offset)};
  if (count > 0) args.push_back("--count=" + std::to_string(count));
  args.push_back("--");
  args.push_back(stream->path);
  stream->process = RcloneProcess::Start(args, false, error);
  if (!stream->process) {
    Fail(stream, "Failure - " + error);
    return false;
  }
  stream->processPosition = offset;
  return true;
}

// Fetches the end of the file into the window.
bool FetchTail(RcloneStream* stream) {
  stream->process.reset();
  const uint64_t start = stream->size > kRcloneTailBytes ? stream->size - kRcloneTailBytes : 0;
  if (!StartCat(stream, start, stream->size - start)) return false;
  stream->window.assign(stream->size - start, '\0');
  size_t got = stream->process->Read(stream->window.data(), stream->window.size());
  bytesFetched += got;
  if (got != stream->window.size() || stream->process->Wait() != 0) {
    FailWithProcess(stream, RclonePhase::kOpen);
    stream->window.clear();
    return false;
  }
  stream->process.reset();
  stream->windowStart = start;
  return true;
}

size_t ReadFromWindow(RcloneStream* stream, void* buffer, size_t size) {
  const uint64_t end = stream->windowStart + stream->window.size();
  if (stream->position < stream->windowStart || stream->position >= end) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(size, end - stream->position));
  std::memcpy(buffer, stream->window.data() + (stream->position - stream->windowStart), n);
  return n;
}

// Brings the running command to the stream's position, or starts one there.
bool ReachPosition(RcloneStream* stream) {
  if (stream->process && stream->position > stream->processPosition &&
      stream->position - stream->processPosition <= kRcloneSkipBytes) {
    char scratch[16384];
    while (stream->processPosition < stream->position) {
      size_t want = static_cast<size_t>(
          std::min<uint64_t>(sizeof scratch, stream->position - stream->processPosition));
      size_t got = stream->process->Read(scratch, want);
      bytesFetched += got;
      stream->processPosition += got;
      if (got != want) break;
    }
  }
  if (stream->process && stream->processPosition == stream->position) return true;
  stream->process.reset();
  return StartCat(stream, stream->position, stream->size - stream->position);
}

void* RcloneOpen(void* opaque, const char* name, int mode) {
  LastTransferError.clear();
  TransferPosition = 0;
  RcloneRemote* remote = AsRemote(opaque);
  if (remote == nullptr || name == nullptr || (mode & 3) == 0) return nullptr;
  auto stream = std::make_unique<RcloneStream>();
  stream->path = name;
  stream->reading = (mode & 3) == kZipOpenRead;
  std::string error;
  if (stream->reading) {
    if (!remote->Size(stream->path, stream->size, error)) {
      Fail(nullptr, error);
      return nullptr;
    }
    return stream.release();
  }
  if (!remote->CheckFreeSpace(RcloneRemote::ParentOf(stream->path), error)) {
    Fail(nullptr, error);
    return nullptr;
  }
  remote->Forget();
  stream->process = RcloneProcess::Start({"rcat", "--", stream->path}, true, error);
  if (!stream->process) {
    Fail(nullptr, "Failure - " + error);
    return nullptr;
  }
  return stream.release();
}

size_t RcloneRead(void*, void* handle, void* buffer, size_t size) {
  RcloneStream* stream = AsStream(handle);
  if (stream == nullptr || !stream->reading || stream->failed || size == 0) return 0;
  if (stream->position >= stream->size) return 0;
  size = static_cast<size_t>(std::min<uint64_t>(size, stream->size - stream->position));
  size_t n = ReadFromWindow(stream, buffer, size);
  if (n == 0 && stream->size - stream->position <= kRcloneTailBytes &&
      stream->windowStart + stream->window.size() != stream->size) {
    if (!FetchTail(stream)) return 0;
    n = ReadFromWindow(stream, buffer, size);
  }
  if (n == 0) {
    if (!ReachPosition(stream)) return 0;
    n = stream->process->Read(buffer, size);
    bytesFetched += n;
    stream->processPosition += n;
    if (n < size) FailWithProcess(stream, RclonePhase::kOpen);
  }
  stream->position += n;
  TransferPosition = stream->position;
  return n;
}

size_t RcloneWrite(void*, void* handle, const void* buffer, size_t size) {
  RcloneStream* stream = AsStream(handle);
  if (stream == nullptr || stream->reading || stream->failed || !stream->process) return 0;
  if (!stream->process->Write(buffer, size)) {
    FailWithProcess(stream, RclonePhase::kUpload);
    return 0;
  }
  stream->position += size;
  TransferPosition = stream->position;
  return size;
}

uint64_t RcloneTell(void*, void* handle) {
  RcloneStream* stream = AsStream(handle);
  return stream ? stream->position : TransferPosition;
}

int RcloneSeek(void*, void*& handle, int64_t offset, int origin) {
  RcloneStream* stream = AsStream(handle);
  if (stream == nullptr) return -1;
  int64_t base = 0;
  switch (origin) {
    case kZipSeekSet:
      break;
    case kZipSeekCur:
      base = static_cast<int64_t>(stream->position);
      break;
    case kZipSeekEnd:
      if (!stream->reading) return -1;
      base = static_cast<int64_t>(stream->size);
      break;
    default:
      return -1;
  }
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  const uint64_t target = static_cast<uint64_t>(base + offset);
  if (target == stream->position) return 0;
  // An upload cannot move; the ZIP writer never asks a sequential target to.
  if (!stream->reading) return -1;
  stream->position = target;
  TransferPosition = target;
  return 0;
}

int RcloneClose(void*, void* handle) {
  std::unique_ptr<RcloneStream> stream(AsStream(handle));
  if (!stream) return -1;
  if (stream->reading) return 0;
  if (stream->failed || !stream->process) return -1;
  stream->process->CloseInput();
  if (stream->process->Wait() != 0) {
    FailWithProcess(stream.get(), RclonePhase::kUpload);
    return -1;
  }
  return 0;
}

int RcloneTestError(void*, void* handle) {
  RcloneStream* stream = AsStream(handle);
  return stream == nullptr || stream->failed ? 1 : 0;
}

}  // namespace

void FillRcloneFileFunctions(ZipFileFunctions& table, RcloneRemote* remote) {
  table.Open = RcloneOpen;
  table.Read = RcloneRead;
  table.Write = RcloneWrite;
  table.Tell = RcloneTell;
  table.Seek = RcloneSeek;
  table.Close = RcloneClose;
  table.TestError = RcloneTestError;
  table.Opaque = remote;
}

uint64_t RcloneBytesFetched() { return bytesFetched.load(); }

}  // namespace stowline
