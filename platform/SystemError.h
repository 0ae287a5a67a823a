// What a failed system call's error number means to a user: plain words, and
// whether the fault may pass by itself (a full or unplugged disk, a network
// share that went away), so that a later run may succeed where this one failed.
#pragma once

#include <string>

namespace stowline {

struct SystemErrorCause {
  std::string words;  // strerror's text, e.g. "No space left on device"
  bool transient = false;
};

SystemErrorCause DescribeSystemError(int error);

}  // namespace stowline
