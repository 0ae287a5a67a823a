/*
 * Opens backup sources either as regular files read through a descriptor or as links whose text is
 * kept in memory and served by Read. Each records a FileEntry from statx at open time. OpenLink
 * and StatPath look the name up relative to a parent folder opened by OpenParentOf.
 */
#include "fsenum/SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fsenum/LongPath.h"

namespace stowline {

namespace {

// The folder holding `path`, opened, and the last component's name.
UniqueFd OpenParentOf(const std::string& path, std::string* name) {
  const size_t slash = path.rfind('/');
  // "a/b" gives parent "a" and name "b", "/x" gives "/" and "x", and "x" gives "." and "x".
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A trailing slash, as in "a/", leaves an empty name, which becomes ".".
  if (name->empty()) *name = ".";
  return OpenLongPath(parent, O_RDONLY | O_DIRECTORY);
}

}  // namespace

std::optional<SourceFile> SourceFile::Open(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is cleared for reading.
  // O_NOFOLLOW: a file replaced by a link since the scan is not read through it.
  UniqueFd fd = OpenLongPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (!fd.Valid()) return std::nullopt;
  struct statx st;
  // AT_EMPTY_PATH describes the descriptor itself, so the type is checked on exactly the file that
  // was opened.
  if (::statx(fd.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 ||
      !S_ISREG(st.stx_mode)) {
    return std::nullopt;
  }
  int flags = ::fcntl(fd.Get(), F_GETFL);
  // Reads after this block normally instead of failing with EAGAIN.
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  SourceFile file;
  file.fd_ = std::move(fd);
  const size_t slash = path.rfind('/');
  file.entry_ = EntryFromStatx(slash == std::string::npos ? path : path.substr(slash + 1), st);
  return file;
}

std::optional<SourceFile> SourceFile::OpenLink(const std::string& path) {
  std::string name;
  UniqueFd dir = OpenParentOf(path, &name);
  if (!dir.Valid()) return std::nullopt;
  struct statx st;
  // AT_SYMLINK_NOFOLLOW describes the link itself rather than its target.
  if (::statx(dir.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 ||
      !S_ISLNK(st.stx_mode)) {
    return std::nullopt;
  }
  char text[PATH_MAX];
  const ssize_t n = ::readlinkat(dir.Get(), name.c_str(), text, sizeof text);
  // A result that fills the whole buffer may be truncated, so it is refused.
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return std::nullopt;
  SourceFile file;
  file.isLink_ = true;
  file.linkText_.assign(text, static_cast<size_t>(n));
  file.entry_ = EntryFromStatx(name, st);
  file.entry_.size = file.linkText_.size();  // the text as read, not as stat said
  return file;
}

void SourceFile::Close() {
  fd_.Reset();
  isLink_ = false;
  linkText_.clear();
  linkOffset_ = 0;
}

ssize_t SourceFile::Read(void* buffer, size_t size) {
  if (isLink_) {
    // linkOffset_ never passes the text's size, so reads after the end return 0.
    const size_t n = std::min(size, linkText_.size() - linkOffset_);
    std::memcpy(buffer, linkText_.data() + linkOffset_, n);
    linkOffset_ += n;
    return static_cast<ssize_t>(n);
  }
  for (;;) {
    ssize_t n = ::read(fd_.Get(), buffer, size);
    // Reads interrupted by a signal are retried.
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::optional<FileEntry> StatPath(const std::string& path) {
  std::string name;
  UniqueFd dir = OpenParentOf(path, &name);
  if (!dir.Valid()) return std::nullopt;
  struct statx st;
  // Flags 0 follows a final link, so this describes the link's target.
  if (::statx(dir.Get(), name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return std::nullopt;
  return EntryFromStatx(name, st);
}

}  // namespace stowline
