#include "platform/KernelVersion.h"

#include <sys/utsname.h>

#include <cctype>

namespace stowline {

namespace {

// Reads a decimal number at `*p` and moves past it; false when none is there
// or it does not fit.
bool ReadNumber(const char*& p, unsigned& out) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  unsigned long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    value = value * 10 + static_cast<unsigned>(*p++ - '0');
    if (value > 0xFFFFFFFFul) return false;
  }
  out = static_cast<unsigned>(value);
  return true;
}

}  // namespace

KernelVersion KernelVersion::Parse(const char* release) {
  KernelVersion version;
  const char* p = release;
  unsigned major = 0, minor = 0;
  if (p == nullptr || !ReadNumber(p, major)) return version;
  version.major = major;
  if (*p == '.' && ReadNumber(++p, minor)) version.minor = minor;
  return version;
}

KernelVersion KernelVersion::Running() {
  struct utsname names;
  if (::uname(&names) != 0) return {};
  return Parse(names.release);
}

}  // namespace stowline
