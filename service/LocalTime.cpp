#include "service/LocalTime.h"

#include <cerrno>

namespace stowline {

bool SystemLocalTime::ToLocal(int64_t time, std::tm* fields) const {
  const time_t t = static_cast<time_t>(time);
  return ::localtime_r(&t, fields) != nullptr;
}

std::optional<int64_t> SystemLocalTime::FromLocal(const std::tm& fields) const {
  std::tm copy = fields;
  errno = 0;
  const time_t t = std::mktime(&copy);
  // -1 is also one second before 1970; only errno tells them apart.
  if (t == static_cast<time_t>(-1) && errno != 0) return std::nullopt;
  return static_cast<int64_t>(t);
}

}  // namespace stowline
