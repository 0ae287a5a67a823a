/*
 * Splits a search spec into a folder and a wildcard pattern, opens the folder and keeps one
 * matching entry read ahead in next_. FindNextFile moves that entry into current_ and reads the
 * next one, so its result tells whether the entry just made current was the last. FindFile must
 * come before FindNextFile and the accessors.
 */
#include "fsenum/CQnwFileFind.h"

#include <fcntl.h>

#include <cerrno>

#include "fsenum/LongPath.h"

namespace stowline {

CQnwFileFind::~CQnwFileFind() = default;

void CQnwFileFind::Close() {
  folder_.Reset();
  reader_.Reset(-1);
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
  // An empty root opens ".", but root_ stays empty, so GetFilePath returns the bare name.
  return Start(OpenLongPath(root_.empty() ? "." : root_, O_RDONLY | O_DIRECTORY));
}

bool CQnwFileFind::Start(UniqueFd folder) {
  if (!folder.Valid()) return false;
  folder_ = std::move(folder);
  reader_.Reset(folder_.Get());
  next_ = ReadEntry();
  if (!next_) {
    Close();
    // errno is set after Close, so a caller sees ENOENT for an empty or unmatched folder.
    errno = ENOENT;
    return false;
  }
  return true;
}

std::optional<FileEntry> CQnwFileFind::ReadEntry() {
  if (!folder_.Valid()) return std::nullopt;
  return reader_.NextEntry(pattern_);
}

bool CQnwFileFind::FindNextFile() {
  if (!next_) return false;
  current_ = std::move(*next_);
  hasCurrent_ = true;
  next_ = ReadEntry();
  return next_.has_value();
}

std::string CQnwFileFind::GetFilePath() const {
  // Root "" with name "x" gives "x", and root "/a/" gives "/a/x".
  if (root_.empty() || root_.back() == '/') return root_ + current_.name;
  return root_ + "/" + current_.name;
}

std::string CQnwFileFind::GetFileTitle() const {
  size_t dot = current_.name.rfind('.');
  // A leading dot is not an extension: ".bashrc" stays whole, and "a.tar.gz" gives "a.tar".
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
