// The folder a restore writes into. Every path below it is reached component
// by component relative to the folder's descriptor, never following a
// symbolic link, so nothing is ever written outside it. A file is written
// under a temporary name and renamed into place only when complete: an
// existing file is never left half overwritten, and a damaged member never
// leaves a file that looks whole. A symbolic link is made the same way; its
// text is kept as it is, since nothing is ever written through it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace stowline {

class RestoreFile;

class RestoreFolder {
 public:
  // Opens (with `create`, first makes) the folder; nullptr on failure.
  static std::unique_ptr<RestoreFolder> Open(const std::string& path, bool create);

  enum class Kind { kMissing, kFile, kDirectory, kLink, kOther };
  // What is at a relative path; kLink for a symbolic link at the path itself,
  // kOther for devices and paths that lead through a link or cannot be reached.
  Kind Lookup(const std::string& relative) const;
  // Makes every missing folder of a relative path (all of its components).
  bool CreateDirectories(const std::string& relative) const;
  // A new file for a relative path whose folder exists; nullptr on failure.
  std::unique_ptr<RestoreFile> CreateFile(const std::string& relative) const;
  // Makes a symbolic link holding `text` at a relative path whose folder
  // exists, replacing a file or link there, with the given modification time.
  bool CreateLink(const std::string& relative, const std::string& text, int64_t modificationTime,
                  uint32_t nanoseconds) const;
  // Gives an existing folder (never a link) the permission bits `mode`.
  bool SetFolderMode(const std::string& relative, mode_t mode) const;

 private:
  explicit RestoreFolder(UniqueFd fd) : fd_(std::move(fd)) {}
  // The descriptor of the folder that holds `relative`, and its last component.
  UniqueFd OpenParent(const std::string& relative, std::string* leaf, bool create) const;
  void Remember(const std::string& relative, const UniqueFd& dir) const;

  static constexpr size_t kOpenedFolders = 64;
  UniqueFd fd_;
  // Folders below fd_ reached by earlier walks (never through a link), by
  // relative path: a walk starts from the deepest one known.
  mutable std::map<std::string, UniqueFd> opened_;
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
  // nanoseconds) and permissions (`permissions` when given, else no write
  // permission when read-only) and renames it over the destination.
  bool Commit(int64_t modificationTime, uint32_t nanoseconds, bool readOnly,
              std::optional<mode_t> permissions = std::nullopt);

 private:
  UniqueFd dir_;
  UniqueFd file_;
  std::string temporary_;
  std::string leaf_;
  bool committed_ = false;
};

}  // namespace stowline
