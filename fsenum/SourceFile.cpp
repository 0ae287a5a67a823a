#include "fsenum/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fsenum/LongPath.h"

namespace stowline {

std::optional<SourceFile> SourceFile::Open(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is cleared for reading.
  UniqueFd fd = OpenLongPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd.Valid()) return std::nullopt;
  struct statx st;
  if (::statx(fd.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 ||
      !S_ISREG(st.stx_mode)) {
    return std::nullopt;
  }
  int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  SourceFile file;
  file.fd_ = std::move(fd);
  const size_t slash = path.rfind('/');
  file.entry_ = EntryFromStatx(slash == std::string::npos ? path : path.substr(slash + 1), st);
  return file;
}

ssize_t SourceFile::Read(void* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_.Get(), buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::optional<FileEntry> StatPath(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name = ".";
  UniqueFd dir = OpenLongPath(parent, O_RDONLY | O_DIRECTORY);
  if (!dir.Valid()) return std::nullopt;
  struct statx st;
  if (::statx(dir.Get(), name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return std::nullopt;
  return EntryFromStatx(name, st);
}

}  // namespace stowline
