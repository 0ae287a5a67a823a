#include "fsenum/CQnwFileFind.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "fsenum/LongPath.h"
#include "fsenum/PathMatch.h"

namespace stowline {

namespace {

bool IsAnyName(const std::string& pattern) { return pattern == "*.*" || pattern == "*"; }

}  // namespace

CQnwFileFind::~CQnwFileFind() = default;

void CQnwFileFind::Close() {
  dir_.reset();
  next_.reset();
  hasCurrent_ = false;
}

bool CQnwFileFind::FindFile(const std::string& name) {
  Close();
  std::string search = name.empty() ? "*.*" : name;
  size_t slash = search.rfind('/');
  root_ = slash == std::string::npos ? "" : search.substr(0, slash + 1);
  pattern_ = slash == std::string::npos ? search : search.substr(slash + 1);
  if (pattern_.empty()) pattern_ = "*.*";

  UniqueFd fd = OpenLongPath(root_.empty() ? "." : root_, O_RDONLY | O_DIRECTORY);
  if (!fd.Valid()) return false;
  dir_.reset(::fdopendir(fd.Get()));
  if (!dir_) return false;
  fd.Release();  // owned by the DIR stream now
  next_ = ReadEntry();
  if (!next_) {
    Close();
    errno = ENOENT;
    return false;
  }
  return true;
}

std::optional<FileEntry> CQnwFileFind::ReadEntry() {
  while (dir_) {
    errno = 0;
    struct dirent* d = ::readdir(dir_.get());
    if (d == nullptr) return std::nullopt;
    std::string name = d->d_name;
    if (!IsAnyName(pattern_) && !PathMatchSpec(name, pattern_)) continue;
    if (name == "." || name == "..") {
      // Every caller passes over these; a status call for each would cost a
      // walk over many small folders two system calls a folder.
      FileEntry dots;
      dots.name = std::move(name);
      dots.attributes = kAttrDirectory;
      dots.mode = S_IFDIR;
      return dots;
    }

    struct statx st;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    int dfd = ::dirfd(dir_.get());
    if (::statx(dfd, name.c_str(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0) continue;
    // A link is listed as itself and never followed.
    if (!S_ISREG(st.stx_mode) && !S_ISDIR(st.stx_mode) && !S_ISLNK(st.stx_mode)) continue;
    return EntryFromStatx(name, st);
  }
  return std::nullopt;
}

bool CQnwFileFind::FindNextFile() {
  if (!next_) return false;
  current_ = std::move(*next_);
  hasCurrent_ = true;
  next_ = ReadEntry();
  return next_.has_value();
}

std::string CQnwFileFind::GetFilePath() const {
  if (root_.empty() || root_.back() == '/') return root_ + current_.name;
  return root_ + "/" + current_.name;
}

std::string CQnwFileFind::GetFileTitle() const {
  size_t dot = current_.name.rfind('.');
  return dot == std::string::npos || dot == 0 ? current_.name : current_.name.substr(0, dot);
}

bool CQnwFileFind::GetLastWriteTime(int64_t& seconds) const {
  if (!hasCurrent_) return false;
  seconds = ClampFileTime(current_.lastWriteTime);
  return true;
}

bool CQnwFileFind::GetLastAccessTime(int64_t& seconds) const {
  if (!hasCurrent_) return false;
  seconds = ClampFileTime(current_.lastAccessTime);
  return true;
}

bool CQnwFileFind::GetCreationTime(int64_t& seconds) const {
  if (!hasCurrent_) return false;
  seconds = ClampFileTime(current_.creationTime);
  return true;
}

}  // namespace stowline
