// One directory entry as the finders report it: what the engine needs of a
// file without ever opening it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace stowline {

// Attribute bits in the Windows encoding the engine speaks.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrCompressed = 0x800;

struct FileEntry {
  std::string name;
  uint32_t attributes = 0;
  // The Unix type and permission bits (st_mode); 0 when unknown.
  uint32_t mode = 0;
  // For a symbolic link, the length of its text.
  uint64_t size = 0;
  // Seconds since 1970 UTC as the file system reports them, and the
  // nanoseconds within that second.
  int64_t creationTime = 0;
  int64_t lastWriteTime = 0;
  int64_t lastAccessTime = 0;
  uint32_t creationNanoseconds = 0;
  uint32_t lastWriteNanoseconds = 0;
  uint32_t lastAccessNanoseconds = 0;

  bool IsDirectory() const { return (attributes & kAttrDirectory) != 0; }
  bool IsLink() const { return S_ISLNK(mode); }
  bool IsDots() const { return name == "." || name == ".."; }
};

// A file time made safe for archive and filter arithmetic: a local year of
// 1970 or earlier, or 3000 or later, becomes February 1970 with day and time
// kept; a time that cannot be converted becomes 1970-02-01 01:00:00 local.
int64_t ClampFileTime(int64_t seconds);

// The entry of a file named `name` from its statx record: directory, archive
// (regular files and symbolic links), read-only (no owner write), hidden (leading ".") and
// compressed bits; birth time as creation time, else the change time.
FileEntry EntryFromStatx(std::string name, const struct statx& st);

}  // namespace stowline
