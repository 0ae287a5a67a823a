// The table of I/O functions through which the ZIP writer and reader reach a
// target. The ZIP code never touches storage any other way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stowline {

enum ZipOpenMode : int {
  kZipOpenRead = 1,
  kZipOpenWrite = 2,
  kZipOpenExisting = 4,
  kZipOpenCreate = 8,
  kZipOpenCreateForWrite = kZipOpenRead | kZipOpenWrite | kZipOpenCreate,  // 11
};

enum ZipSeekOrigin : int { kZipSeekSet = 0, kZipSeekCur = 1, kZipSeekEnd = 2 };

struct ZipFileFunctions {
  // Returns a stream handle, or null. A stream is for reading when (mode & 3) == 1.
  void* (*Open)(void* opaque, const char* name, int mode) = nullptr;
  size_t (*Read)(void* opaque, void* stream, void* buffer, size_t size) = nullptr;
  size_t (*Write)(void* opaque, void* stream, const void* buffer, size_t size) = nullptr;
  uint64_t (*Tell)(void* opaque, void* stream) = nullptr;
  // 0 on success, -1 on failure. May close the stream and store a new handle.
  int (*Seek)(void* opaque, void*& stream, int64_t offset, int origin) = nullptr;
  int (*Close)(void* opaque, void* stream) = nullptr;  // 0 on success
  int (*TestError)(void* opaque, void* stream) = nullptr;  // nonzero when in error
  void* Opaque = nullptr;
};

}  // namespace stowline
