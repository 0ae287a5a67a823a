/*
 * Opens a path directly when it is shorter than PATH_MAX. Otherwise it opens "/" or ".", walks
 * each directory component with openat, and applies the caller's flags only to the last component.
 */
#include "fsenum/LongPath.h"

#include <fcntl.h>
#include <limits.h>

namespace stowline {

UniqueFd OpenLongPath(const std::string& given, int flags, int mode) {
  flags |= O_CLOEXEC;
  if (given.size() < PATH_MAX) return UniqueFd(::openat(AT_FDCWD, given.c_str(), flags, mode));
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  // Walk directory by directory; each step stays far below PATH_MAX.
  UniqueFd dir(::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  size_t start = path[0] == '/' ? 1 : 0;
  while (dir.Valid()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      return UniqueFd(::openat(dir.Get(), path.c_str() + start, flags, mode));
    }
    std::string component = path.substr(start, slash - start);
    start = slash + 1;
    // Doubled slashes produce empty components, which are skipped.
    if (component.empty()) continue;
    dir = UniqueFd(::openat(dir.Get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  // The loop ends here only after an openat failed, so this returns the invalid descriptor.
  return dir;
}

}  // namespace stowline
