// The folder a restore writes into. Every path below it is reached component
// by component relative to the folder's descriptor, never following a
// symbolic link, so nothing is ever written outside it. A file is written
// under a temporary name and renamed into place only when complete: an
// existing file is never left half overwritten, and a damaged member never
// leaves a file that looks whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/UniqueFd.h"

namespace stowline {

class RestoreFile;

class RestoreFolder {
 public:
  // Opens (with `create`, first makes) the folder; nullptr on failure.
  static std::unique_ptr<RestoreFolder> Open(const std::string& path, bool create);

  enum class Kind { kMissing, kFile, kDirectory, kOther };
  // What is at a relative path; kOther for links, devices and unreachable paths.
  Kind Lookup(const std::string& relative) const;
  // Makes every missing folder of a relative path (all of its components).
  bool CreateDirectories(const std::string& relative) const;
  // A new file for a relative path whose folder exists; nullptr on failure.
  std::unique_ptr<RestoreFile> CreateFile(const std::string& relative) const;

 private:
  explicit RestoreFolder(UniqueFd fd) : fd_(std::move(fd)) {}
  // The descriptor of the folder that holds `relative`, and its last component.
  UniqueFd OpenParent(const std::string& relative, std::string* leaf, bool create) const;

  UniqueFd fd_;
};

class RestoreFile {
 public:
  RestoreFile(UniqueFd dir, UniqueFd file, std::string temporary, std::string leaf);
  RestoreFile(const RestoreFile&) = delete;
  RestoreFile& operator=(const RestoreFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~RestoreFile();

  bool Write(const void* data, size_t size);
  // Gives the file its modification time (seconds since 1970 and
  // nanoseconds) and permissions (no write permission when read-only) and
  // renames it over the destination.
  bool Commit(int64_t modificationTime, uint32_t nanoseconds, bool readOnly);

 private:
  UniqueFd dir_;
  UniqueFd file_;
  std::string temporary_;
  std::string leaf_;
  bool committed_ = false;
};

}  // namespace stowline
