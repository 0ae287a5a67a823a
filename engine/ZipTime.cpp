/*
 * Converts between MS-DOS packed date-times, broken-down local time, Unix seconds and NTFS ticks
 * (100 ns since 1601). ZipLocalTime keeps months 0 to 11, as in tm_mon. The local-time conversions
 * go through localtime_r and mktime, so their results depend on the process time zone.
 */
#include "engine/ZipTime.h"

#include <cstdint>
#include <ctime>

namespace stowline {

namespace {

// Year field 0 (1980), month 1, day 1, all time fields 0.
constexpr uint32_t kEarliestDosTime = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
// Year field 127 is 2107; December 31, 23:59:58, since 29 counts two-second steps.
constexpr uint32_t kLatestDosTime =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

constexpr int64_t kNtfsEpochSeconds = 11644473600;  // from 1601-01-01 to 1970-01-01
constexpr int64_t kNtfsTicksPerSecond = 10000000;
constexpr int64_t kNanosecondsPerTick = 100;

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

ZipLocalTime ZipLocalTimeFromTime(int64_t seconds) {
  ZipLocalTime result;
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  // When localtime_r fails, the default-constructed result is returned.
  if (localtime_r(&t, &tm) == nullptr) return result;
  result.year = tm.tm_year + 1900;
  result.month = tm.tm_mon;
  result.day = tm.tm_mday;
  result.hour = tm.tm_hour;
  result.minute = tm.tm_min;
  result.second = tm.tm_sec;
  return result;
}

uint32_t DosTimeFromLocalTime(const ZipLocalTime& time) {
  // Years the 7-bit field cannot hold give the earliest or latest encodable time instead of
  // wrapping.
  if (time.year < 1980) return kEarliestDosTime;
  if (time.year > 2107) return kLatestDosTime;
  uint32_t year = static_cast<uint32_t>(time.year - 1980);
  uint32_t month = static_cast<uint32_t>(Clamp(time.month, 0, 11) + 1);
  uint32_t day = static_cast<uint32_t>(Clamp(time.day, 1, 31));
  uint32_t hour = static_cast<uint32_t>(Clamp(time.hour, 0, 23));
  uint32_t minute = static_cast<uint32_t>(Clamp(time.minute, 0, 59));
  uint32_t second = static_cast<uint32_t>(Clamp(time.second, 0, 59));
  // Seconds are stored halved, so odd seconds round down: 59 becomes 29, which decodes as 58.
  return (year << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) | (second / 2);
}

ZipLocalTime LocalTimeFromDosTime(uint32_t dos_time) {
  ZipLocalTime result;
  result.year = static_cast<int>((dos_time >> 25) & 0x7F) + 1980;
  // Fields are decoded as stored, without range checks.
  result.month = static_cast<int>((dos_time >> 21) & 0x0F) - 1;
  result.day = static_cast<int>((dos_time >> 16) & 0x1F);
  result.hour = static_cast<int>((dos_time >> 11) & 0x1F);
  result.minute = static_cast<int>((dos_time >> 5) & 0x3F);
  result.second = static_cast<int>(dos_time & 0x1F) * 2;
  return result;
}

int64_t TimeFromLocalTime(const ZipLocalTime& time) {
  struct tm tm {};
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month;
  tm.tm_mday = time.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  // A value of -1 lets mktime choose daylight saving time; a failed mktime returns -1, which is
  // passed on.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  return static_cast<int64_t>(t);
}

bool NtfsTimeFromTimestamp(const ZipTimestamp& time, uint64_t* ticks) {
  // Rejects times before 1601 and seconds whose tick count would overflow int64_t.
  if (time.nanoseconds >= 1000000000u || time.seconds < -kNtfsEpochSeconds ||
      time.seconds > INT64_MAX / kNtfsTicksPerSecond - kNtfsEpochSeconds - 1) {
    return false;
  }
  *ticks = static_cast<uint64_t>((time.seconds + kNtfsEpochSeconds) * kNtfsTicksPerSecond +
                                 time.nanoseconds / kNanosecondsPerTick);
  return true;
}

bool TimestampFromNtfsTime(uint64_t ticks, ZipTimestamp* time) {
  // Zero ticks means no time; 116444736000000000 ticks gives seconds 0 and nanoseconds 0.
  if (ticks == 0 || ticks > static_cast<uint64_t>(INT64_MAX)) return false;
  const int64_t t = static_cast<int64_t>(ticks);
  time->seconds = t / kNtfsTicksPerSecond - kNtfsEpochSeconds;
  time->nanoseconds = static_cast<uint32_t>(t % kNtfsTicksPerSecond * kNanosecondsPerTick);
  return true;
}

}  // namespace stowline
