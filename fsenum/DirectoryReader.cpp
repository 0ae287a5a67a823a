#include "fsenum/DirectoryReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "fsenum/PathMatch.h"

namespace stowline {

namespace {

constexpr size_t kListingSize = 32 * 1024;

bool IsAnyName(const std::string& pattern) { return pattern == "*.*" || pattern == "*"; }

}  // namespace

void DirectoryReader::Reset(int folder) {
  folder_ = folder;
  listingPos_ = listingEnd_ = 0;
  error_ = 0;
}

bool DirectoryReader::NextName(std::string* name, unsigned char* type) {
  if (folder_ < 0) return false;
  if (listingPos_ >= listingEnd_) {
    if (!listing_) listing_.reset(new char[kListingSize]);
    ssize_t n = ::getdents64(folder_, listing_.get(), kListingSize);
    if (n <= 0) {
      if (n < 0) Failed(errno);
      folder_ = -1;  // the end: no further call, even if asked again
      return false;
    }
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

std::optional<FileEntry> DirectoryReader::NextEntry(const std::string& pattern) {
  std::string name;
  unsigned char type = DT_UNKNOWN;
  while (NextName(&name, &type)) {
    if (!IsAnyName(pattern) && !PathMatchSpec(name, pattern)) continue;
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
    if (::statx(folder_, name.c_str(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0) {
      if (errno != ENOENT) Failed(errno);  // gone meanwhile: nothing is missing
      continue;
    }
    // A link is listed as itself and never followed.
    if (!S_ISREG(st.stx_mode) && !S_ISDIR(st.stx_mode) && !S_ISLNK(st.stx_mode)) continue;
    return EntryFromStatx(std::move(name), st);
  }
  return std::nullopt;
}

}  // namespace stowline
