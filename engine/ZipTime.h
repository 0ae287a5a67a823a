// Member times of ZIP archives. Members carry MS-DOS time stamps in local
// time: seconds/2 in bits 0-4, minutes 5-10, hours 11-15, day 16-20,
// month (1-12) 21-24, year-1980 25-31. Beside them, extra fields carry exact
// times in UTC: the NTFS field in 100-ns steps counted from 1601.
//
//   ZipLocalTime t = ZipLocalTimeFromTime(st.st_mtime);   // writer input
//   uint32_t dos = DosTimeFromLocalTime(t);
//   int64_t secs = TimeFromLocalTime(LocalTimeFromDosTime(dos));  // reader output
#pragma once

#include <compare>
#include <cstdint>

namespace stowline {

// Broken-down local time; month counts 0 to 11 as in struct tm.
struct ZipLocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Local time of a count of seconds since 1970 (localtime_r); all fields 0
// when the conversion fails.
ZipLocalTime ZipLocalTimeFromTime(int64_t seconds);

// MS-DOS date (high 16 bits) and time (low 16 bits). MS-DOS time cannot
// express dates before 1980 or after 2107: earlier times are stored as
// 1980-01-01 00:00:00, later ones as 2107-12-31 23:59:58.
uint32_t DosTimeFromLocalTime(const ZipLocalTime& time);

ZipLocalTime LocalTimeFromDosTime(uint32_t dos_time);

// Seconds since 1970 of a local time (mktime with tm_isdst = -1); -1 when
// the time cannot be converted.
int64_t TimeFromLocalTime(const ZipLocalTime& time);

// An exact time: seconds since 1970 UTC and nanoseconds (0 to 999999999).
struct ZipTimestamp {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;

  friend auto operator<=>(const ZipTimestamp&, const ZipTimestamp&) = default;
};

// The time in NTFS steps (100 ns since 1601-01-01 UTC), the finer digits
// dropped; false when NTFS cannot express it.
bool NtfsTimeFromTimestamp(const ZipTimestamp& time, uint64_t* ticks);
// False for 0 (no time) and for counts NTFS does not use (2^63 and above).
bool TimestampFromNtfsTime(uint64_t ticks, ZipTimestamp* time);

}  // namespace stowline
