// The running kernel's version, as the update check reports it.
#pragma once

namespace stowline {

struct KernelVersion {
  unsigned major = 0;
  unsigned minor = 0;

  // The major and minor number of uname's release ("6.1.0-18-amd64" gives
  // 6 and 1); zeros when it cannot be read.
  static KernelVersion Running();
  static KernelVersion Parse(const char* release);
};

}  // namespace stowline
