/*
 * Finds and opens the per-user runtime folder. Path() only computes where the folder lives. Open()
 * creates the folder, then checks on an open descriptor that it is a directory owned by the
 * effective user with mode exactly 0700, and only then hands out the descriptor and path together.
 */
#include "platform/RuntimeDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace stowline {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

std::string RuntimeDir::Path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string base(runtime);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return (base == "/" ? "" : base) + "/stowline";
  }
  return "/tmp/stowline-" + std::to_string(::geteuid());
}

std::unique_ptr<RuntimeDir> RuntimeDir::Open(std::string* error) {
  const std::string path = Path();
  // EEXIST is accepted because an earlier run may have made the folder; whatever stands at the
  // path is judged by the descriptor checks that follow.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, "cannot create " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  // O_NOFOLLOW refuses a symbolic link planted in place of the folder; the
  // checks below are made on the descriptor, so nothing can be swapped in
  // between.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) {
    SetError(error, "cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetError(error, path + " is not a directory");
    return nullptr;
  }
  if (st.st_uid != ::geteuid()) {
    SetError(error, path + " is owned by another user");
    return nullptr;
  }
  // The mask 07777 also takes in the set-id and sticky bits, so a folder of mode 01700 is reset to
  // 0700 as well; fchmod only runs once ownership is confirmed.
  if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.Get(), 0700) != 0) {
    SetError(error, "cannot make " + path + " private: " + std::strerror(errno));
    return nullptr;
  }
  return std::unique_ptr<RuntimeDir>(new RuntimeDir(std::move(fd), path));
}

}  // namespace stowline
