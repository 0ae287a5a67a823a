// A source file opened for reading by the backup. Only regular files are
// read: a path that turned into a FIFO, a device or a link since the scan is
// refused without blocking. A symbolic link is read as its link text.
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
  // The link at `path` (never followed): its text as the data, its own times.
  // Nullopt when the path is not a link or cannot be read.
  static std::optional<SourceFile> OpenLink(const std::string& path);

  // Bytes read (0 at the end), or -1 on error.
  ssize_t Read(void* buffer, size_t size);
  uint64_t Size() const { return entry_.size; }
  // The file as it was when opened, before any byte was read: a change made
  // while it is read comes later than these times.
  const FileEntry& Entry() const { return entry_; }
  bool IsOpen() const { return fd_.Valid() || isLink_; }
  void Close();

 private:
  UniqueFd fd_;
  FileEntry entry_;
  bool isLink_ = false;
  std::string linkText_;
  size_t linkOffset_ = 0;
};

// The entry of one path (a link followed), or nullopt when it cannot be read.
std::optional<FileEntry> StatPath(const std::string& path);

}  // namespace stowline
