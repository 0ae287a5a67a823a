/*
 * Manages numbered staging files in the temporary folder. Create first runs RemoveOld, which
 * deletes this user's stale regular files that carry a staging name. It then tries the numbers 1
 * to kMaxFiles in order and takes the first name it can create exclusively. Remove deletes a path
 * only while it is still this user's regular file.
 */
#include "targets/CloudStaging.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace stowline {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

std::string StagingName(int number) {
  char name[32];
  // Four lowercase hex digits: number 26 gives "stowline001a.zip", which IsStagingName accepts.
  std::snprintf(name, sizeof name, "stowline%04x.zip", number);
  return name;
}

bool IsOurRegularFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::string CloudStaging::Folder() {
  const char* tmp = std::getenv("TMPDIR");
  struct stat st;
  // TMPDIR is used only when it is absolute and names an existing folder; trailing slashes are
  // trimmed, but "/" alone is kept.
  if (tmp != nullptr && tmp[0] == '/' && stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string folder = tmp;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return "/tmp";
}

bool CloudStaging::IsStagingName(const std::string& name) {
  // Length 16 is the 8-character prefix, 4 hex digits and the 4-character ".zip".
  if (name.size() != 16 || name.compare(0, 8, "stowline") != 0 || name.compare(12, 4, ".zip") != 0)
    return false;
  int number = 0;
  for (size_t i = 8; i < 12; ++i) {
    char c = name[i];
    // Only lowercase hex digits count, matching the snprintf format, so "stowline001A.zip" is not
    // taken as ours.
    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    number = number * 16 + digit;
  }
  return number >= 1 && number <= kMaxFiles;
}

void CloudStaging::RemoveOld(const std::string& folder, time_t now) {
  // Entries are checked relative to this descriptor, so each name is looked up in the folder that
  // was listed.
  int dirfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return;
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(dirfd));
  if (!dir) {
    close(dirfd);
    return;
  }
  while (dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    if (!IsStagingName(name)) continue;
    // lstat-like: a link named like ours is left where it is.
    struct stat st;
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A file stays until it is older than kMaxAgeSeconds: with now 200000 and mtime 27200, the sum
    // 27200 + 172800 = 200000 is not below now, so it is kept.
    if (!IsOurRegularFile(st) || st.st_mtime + kMaxAgeSeconds >= now) continue;
    unlinkat(dirfd, name.c_str(), 0);
  }
}

int CloudStaging::Create(const std::string& folder, std::string& path) {
  path.clear();
  if (folder.empty()) return -1;
  RemoveOld(folder, std::time(nullptr));
  for (int n = 1; n <= kMaxFiles; ++n) {
    std::string candidate = folder + "/" + StagingName(n);
    // O_EXCL with O_NOFOLLOW fails on any existing name, link or not, so only a newly created file
    // is ever opened.
    int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    // Only a taken name moves on to the next number; any other error ends the search.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool CloudStaging::Remove(const std::string& path) {
  if (path.empty()) return true;
  struct stat st;
  // A path that is already gone counts as removed.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!IsOurRegularFile(st)) return false;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace stowline
