// A source file opened for reading by the backup. Only regular files are
// read: a path that turned into a FIFO or a device since the scan is refused
// without blocking.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fsenum/FileEntry.h"
#include "platform/UniqueFd.h"

namespace stowline {

class SourceFile {
 public:
  SourceFile() = default;
  // Nullopt when the path cannot be opened or is not a regular file.
  static std::optional<SourceFile> Open(const std::string& path);

  // Bytes read (0 at the end), or -1 on error.
  ssize_t Read(void* buffer, size_t size);
  uint64_t Size() const { return entry_.size; }
  // The file as it was when opened, before any byte was read: a change made
  // while it is read comes later than these times.
  const FileEntry& Entry() const { return entry_; }
  bool IsOpen() const { return fd_.Valid(); }
  void Close() { fd_.Reset(); }

 private:
  UniqueFd fd_;
  FileEntry entry_;
};

// The entry of one path (links followed as the finders follow them), or
// nullopt when it cannot be read.
std::optional<FileEntry> StatPath(const std::string& path);

}  // namespace stowline
