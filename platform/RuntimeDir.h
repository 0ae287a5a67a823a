// The per-user folder for runtime objects (named events):
// $XDG_RUNTIME_DIR/stowline/ when XDG_RUNTIME_DIR is an absolute path, else
// /tmp/stowline-<uid>/. It is created with mode 0700; a folder that is a
// symbolic link, not a directory, or owned by another user is refused, so no
// other account can plant or watch our event files.
#pragma once

#include <memory>
#include <string>

#include "platform/UniqueFd.h"

namespace stowline {

class RuntimeDir {
 public:
  // Opens (creating when missing) the folder. On failure returns nullptr and
  // says why in `error` when given.
  static std::unique_ptr<RuntimeDir> Open(std::string* error = nullptr);

  // The folder's path, without a trailing "/".
  static std::string Path();

  // A descriptor of the verified folder, for openat() and friends.
  int fd() const { return fd_.Get(); }
  const std::string& path() const { return path_; }

 private:
  RuntimeDir(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::string path_;
};

}  // namespace stowline
