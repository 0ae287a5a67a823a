#include "targets/RcloneFileFunctions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "targets/TransferState.h"

namespace stowline {

namespace {

std::atomic<uint64_t> bytesFetched{0};

// One "rclone cat" streaming from `position` on, and the last bytes it gave,
// which serve a reader that steps back a little to read a record cut at its
// buffer's end.
struct ReadCursor {
  std::unique_ptr<RcloneProcess> process;
  uint64_t position = 0;  // where the command's next byte lies
  std::string recent;
  uint64_t recentStart = 0;
  uint64_t lastUse = 0;
};

struct RcloneStream {
  std::string path;
  bool reading = false;
  bool failed = false;
  uint64_t position = 0;
  uint64_t size = 0;                      // reading only
  std::unique_ptr<RcloneProcess> upload;  // writing only
  // Reading: the end of the file once fetched, from windowStart on.
  std::string window;
  uint64_t windowStart = 0;
  // Reading: two cursors, so that a reader going back and forth between the
  // central directory and the members' data keeps both streams going.
  std::array<ReadCursor, 2> cursors;
  uint64_t uses = 0;
};

RcloneStream* AsStream(void* stream) { return static_cast<RcloneStream*>(stream); }
RcloneRemote* AsRemote(void* opaque) { return static_cast<RcloneRemote*>(opaque); }

void Fail(RcloneStream* stream, const std::string& status) {
  if (stream) stream->failed = true;
  LastTransferError = status;
}

// Ends a command that failed and makes its reason the stream's status.
void FailWithProcess(RcloneStream* stream, std::unique_ptr<RcloneProcess>& process,
                     RclonePhase phase) {
  RcloneResult result;
  result.exitCode = process->Wait();
  result.errorLine = process->ErrorLine();
  process.reset();
  Fail(stream, RcloneFailureText(phase, result));
}

// "rclone cat" of `count` bytes of the stream's file from `offset` on.
std::unique_ptr<RcloneProcess> StartCat(RcloneStream* stream, uint64_t offset, uint64_t count) {
  std::string error;
  std::vector<std::string> args = {"cat", "--offset=" + std::to_string(offset),
                                   "--count=" + std::to_string(count), "--", stream->path};
  std::unique_ptr<RcloneProcess> process = RcloneProcess::Start(args, false, error);
  if (!process) Fail(stream, "Failure - " + error);
  return process;
}

// Fetches the end of the file into the window.
bool FetchTail(RcloneStream* stream) {
  const uint64_t start = stream->size > kRcloneTailBytes ? stream->size - kRcloneTailBytes : 0;
  std::unique_ptr<RcloneProcess> process = StartCat(stream, start, stream->size - start);
  if (!process) return false;
  stream->window.assign(stream->size - start, '\0');
  size_t got = process->Read(stream->window.data(), stream->window.size());
  bytesFetched += got;
  if (got != stream->window.size() || process->Wait() != 0) {
    FailWithProcess(stream, process, RclonePhase::kOpen);
    stream->window.clear();
    return false;
  }
  stream->windowStart = start;
  return true;
}

size_t ReadFromMemory(const std::string& bytes, uint64_t start, uint64_t position, void* buffer,
                      size_t size) {
  const uint64_t end = start + bytes.size();
  if (position < start || position >= end) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(size, end - position));
  std::memcpy(buffer, bytes.data() + (position - start), n);
  return n;
}

size_t ReadFromWindow(RcloneStream* stream, void* buffer, size_t size) {
  size_t n = ReadFromMemory(stream->window, stream->windowStart, stream->position, buffer, size);
  for (const ReadCursor& cursor : stream->cursors) {
    if (n == 0) n = ReadFromMemory(cursor.recent, cursor.recentStart, stream->position, buffer, size);
  }
  return n;
}

// Keeps the last kRcloneRecentBytes that the cursor's command gave; `n`
// bytes at `data` just ended at cursor.position.
void Remember(ReadCursor& cursor, const char* data, size_t n) {
  const uint64_t begin = cursor.position - n;
  if (cursor.recentStart + cursor.recent.size() != begin) cursor.recent.clear();
  if (cursor.recent.empty()) cursor.recentStart = begin;
  cursor.recent.append(data, n);
  if (cursor.recent.size() > kRcloneRecentBytes) {
    const size_t drop = cursor.recent.size() - kRcloneRecentBytes;
    cursor.recent.erase(0, drop);
    cursor.recentStart += drop;
  }
}

// A cursor whose command stands at the stream's position: one that is
// there, one a little before it (read over), or a new command in place of
// the cursor used least recently.
ReadCursor* ReachPosition(RcloneStream* stream) {
  const uint64_t target = stream->position;
  for (ReadCursor& cursor : stream->cursors) {
    if (!cursor.process || target < cursor.position || target - cursor.position > kRcloneSkipBytes)
      continue;
    char scratch[16384];
    while (cursor.position < target) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof scratch, target - cursor.position));
      size_t got = cursor.process->Read(scratch, want);
      bytesFetched += got;
      cursor.position += got;
      Remember(cursor, scratch, got);
      if (got != want) break;
    }
    if (cursor.position == target) {
      cursor.lastUse = ++stream->uses;
      return &cursor;
    }
  }
  ReadCursor* oldest = &stream->cursors[0];
  for (ReadCursor& cursor : stream->cursors) {
    if (!cursor.process) {
      oldest = &cursor;
      break;
    }
    if (cursor.lastUse < oldest->lastUse) oldest = &cursor;
  }
  // The end of the file, once in memory, is not fetched again.
  const bool tailHeld = !stream->window.empty() && target < stream->windowStart;
  const uint64_t end = tailHeld ? stream->windowStart : stream->size;
  oldest->process = StartCat(stream, target, end - target);
  if (!oldest->process) return nullptr;
  oldest->position = target;
  oldest->recent.clear();
  oldest->lastUse = ++stream->uses;
  return oldest;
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
  stream->upload = RcloneProcess::Start({"rcat", "--", stream->path}, true, error);
  if (!stream->upload) {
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
    ReadCursor* cursor = ReachPosition(stream);
    if (cursor == nullptr) return 0;
    // A command ends where the end of the file held in memory begins.
    if (!stream->window.empty() && stream->position < stream->windowStart)
      size = static_cast<size_t>(std::min<uint64_t>(size, stream->windowStart - stream->position));
    n = cursor->process->Read(buffer, size);
    bytesFetched += n;
    cursor->position += n;
    Remember(*cursor, static_cast<const char*>(buffer), n);
    if (n < size) FailWithProcess(stream, cursor->process, RclonePhase::kOpen);
  }
  stream->position += n;
  TransferPosition = stream->position;
  return n;
}

size_t RcloneWrite(void*, void* handle, const void* buffer, size_t size) {
  RcloneStream* stream = AsStream(handle);
  if (stream == nullptr || stream->reading || stream->failed || !stream->upload) return 0;
  if (!stream->upload->Write(buffer, size)) {
    FailWithProcess(stream, stream->upload, RclonePhase::kUpload);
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
  if (stream->failed || !stream->upload) return -1;
  stream->upload->CloseInput();
  if (stream->upload->Wait() != 0) {
    FailWithProcess(stream.get(), stream->upload, RclonePhase::kUpload);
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
