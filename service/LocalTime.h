// The local time zone as the schedule sees it. The scheduler uses the
// system's zone (localtime_r and mktime, so TZ is honoured); the schedule
// evaluation takes the zone as a parameter so it can be exercised as a pure
// function of the clock and the zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace stowline {

class LocalTime {
 public:
  virtual ~LocalTime() = default;
  // The local calendar fields of `time`; false when it cannot be converted.
  virtual bool ToLocal(int64_t time, std::tm* fields) const = 0;
  // The time of local calendar fields, read with the daylight-saving flag as
  // given (0, 1, or -1 for the zone's choice) and normalised like mktime.
  virtual std::optional<int64_t> FromLocal(const std::tm& fields) const = 0;
};

class SystemLocalTime final : public LocalTime {
 public:
  bool ToLocal(int64_t time, std::tm* fields) const override;
  std::optional<int64_t> FromLocal(const std::tm& fields) const override;
};

}  // namespace stowline
