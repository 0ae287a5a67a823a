/*
 * Whole-file reading and writing over raw descriptors, plus path tests and splitting. ReadAll uses
 * pread from offset 0, and WriteAll loops over short writes; both retry on EINTR. Both writers
 * build on WriteAll: one renames a synced temporary over the file, and the other rewrites the file
 * in place under an exclusive flock.
 */
#include "platform/FileUtil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/UniqueFd.h"

namespace stowline {

std::optional<std::string> ReadAll(int fd) {
  std::string out;
  char buffer[65536];
  // pread leaves the descriptor's file position alone, so the content always comes from the start,
  // whatever was read through this descriptor before.
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return out;
    out.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  return ReadAll(fd.Get());
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string temp = path + ".tmp-XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.Valid()) return false;
  // The mode is set and the data synced before the rename, so `path` never shows a half-written
  // file or the temporary's 0600 mode. On any failure the temporary is removed and `path` stays as
  // it was.
  bool ok = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
  fd.Reset();
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

bool WritePrivateFile(const std::string& path, std::string_view bytes) {
  return WritePrivateFile(path, [bytes](const std::function<bool(std::string_view)>& write) { return write(bytes); });
}

bool WritePrivateFile(const std::string& path,
                      const std::function<bool(const std::function<bool(std::string_view)>& write)>& fill) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) return false;
  // The file is emptied only once the lock is held, so a writer still filling it under its lock is
  // not cut short. fchmod reapplies 0600 because open's mode counts only when it creates the file.
  if (::flock(fd.Get(), LOCK_EX) != 0 || ::fchmod(fd.Get(), 0600) != 0 ||
      ::ftruncate(fd.Get(), 0) != 0)
    return false;
  return fill([&fd](std::string_view piece) { return WriteAll(fd.Get(), piece); });
}

// ENOENT counts as success, so removing a file that is already absent returns true.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// "/a" gives "/", and "a/b" gives "a".
std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace stowline
