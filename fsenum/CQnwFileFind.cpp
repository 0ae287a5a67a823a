#include "fsenum/CQnwFileFind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "fsenum/LongPath.h"
#include "fsenum/PathMatch.h"

namespace stowline {

namespace {

bool IsAnyName(const std::string& pattern) { return pattern == "*.*" || pattern == "*"; }

constexpr size_t kListingSize = 32 * 1024;

}  // namespace

CQnwFileFind::~CQnwFileFind() = default;

void CQnwFileFind::Close() {
  folder_.Reset();
  listingPos_ = listingEnd_ = 0;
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
  return Start(OpenLongPath(root_.empty() ? "." : root_, O_RDONLY | O_DIRECTORY));
}

bool CQnwFileFind::FindSubfolder(const CQnwFileFind& parent, const std::string& name) {
  Close();
  root_ = parent.root_ + name + "/";
  pattern_ = "*.*";
  if (!parent.folder_.Valid()) return false;
  return Start(UniqueFd(::openat(parent.folder_.Get(), name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
}

bool CQnwFileFind::Start(UniqueFd folder) {
  if (!folder.Valid()) return false;
  folder_ = std::move(folder);
  if (!listing_) listing_.reset(new char[kListingSize]);
  next_ = ReadEntry();
  if (!next_) {
    Close();
    errno = ENOENT;
    return false;
  }
  return true;
}

bool CQnwFileFind::NextName(std::string* name, unsigned char* type) {
  if (listingPos_ >= listingEnd_) {
    ssize_t n = ::getdents64(folder_.Get(), listing_.get(), kListingSize);
    if (n <= 0) return false;
    listingPos_ = 0;
    listingEnd_ = static_cast<size_t>(n);
  }
  // One struct dirent64 record: inode, offset, record length, type, name.
  const char* record = listing_.get() + listingPos_;
  unsigned short length;
  std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
  *type = static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)]);
  name->assign(record + offsetof(struct dirent64, d_name));
  listingPos_ += length;
  return true;
}

std::optional<FileEntry> CQnwFileFind::ReadEntry() {
  std::string name;
  unsigned char type = DT_UNKNOWN;
  while (folder_.Valid() && NextName(&name, &type)) {
    if (!IsAnyName(pattern_) && !PathMatchSpec(name, pattern_)) continue;
    if (name == "." || name == ".." || (type == DT_DIR && !folderDetails_)) {
      // Every caller passes over the dots, and a walk that only enters
      // folders needs nothing else of them: no status call for either.
      FileEntry folder;
      folder.name = std::move(name);
      folder.attributes = kAttrDirectory;
      folder.mode = S_IFDIR;
      return folder;
    }
    struct statx st;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(folder_.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0) continue;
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
