/*
 * Turns one configuration's profile into a ScheduleRecord and decides at each tick whether that
 * configuration needs a run, a retry or nothing. ScheduleRecordFromDocument maps numbered Settings
 * keys and the LastRun section into the record. EvaluateSchedule converts now and the start time
 * to local fields, and DaysBack finds how many days ago the latest selected day fell.
 * ScheduledMoment turns that into an instant through the zone, and the verdict compares last_run
 * with it. Calendar steps use day counts since 1970, so the zone enters only when a moment is read
 * back.
 */
#include "service/Schedule.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/ProfileNumber.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

// Used only for the fallback moment, which ignores daylight-saving changes.
constexpr int64_t kDaySeconds = 86400;
// Only this many characters of a result decide whether it is retryable.
constexpr size_t kRetryPrefix = 28;

// Weekday check boxes, Sunday first.
constexpr std::array<int, 7> kWeekdayKeys = {1086, 1065, 1089, 1091, 1088, 1052, 1080};
// Month-day check boxes, day 1 first; the last is "31 (last)".
constexpr std::array<int, 31> kMonthDayKeys = {
    1010, 1021, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1000, 1001,
    1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1011, 1012, 1013,
    1014, 1015, 1016, 1017, 1018, 1019, 1020, 1022, 1023};

// An entry with incremental_only set matches only when the configuration is incremental.
struct RetryText {
  std::string_view text;
  bool incremental_only;
};
// In every entry the placeholder lies past the first 28 characters, so any value fills it;
// "Failure - Couldn't read file" is exactly 28.
constexpr std::array<RetryText, 8> kRetryTexts = {{
    {"Failure - Couldn't read file (%s)", true},
    {"Failure - Target directory doesn't exist (%s)", false},
    {"Failure - Couldn't create zip file (%s)", false},
    {"Failure - Couldn't establish connection (%d)", false},
    {"Failure - Couldn't open remote file (%d)", false},
    {"Failure - Couldn't upload file part (%d)", false},
    {"Failure - Couldn't close remote file (%d)", false},
    // A folder on a disk or share that is not mounted may be back at the next check.
    {"Failure - Source directory doesn't exist (%s)", false},
}};

// A numeric key: present only when its value is not empty.
std::optional<int64_t> Number(const ProfileDocument& doc, std::u16string_view section,
                              std::u16string_view key) {
  auto value = doc.Get(section, key);
  // An empty value counts as absent, so callers' value_or defaults apply to it too.
  if (!value || value->empty()) return std::nullopt;
  return ParseProfileNumber(Utf16ToUtf8(*value));
}

std::optional<int64_t> Setting(const ProfileDocument& doc, int key) {
  return Number(doc, u"Settings", Utf8ToUtf16(std::to_string(key)));
}

bool IsOn(const ProfileDocument& doc, int key) {
  auto v = Setting(doc, key);
  return v && *v != 0;
}

// Day check boxes select a day only at exactly 1, where IsOn accepts any nonzero value.
bool IsExactlyOne(const ProfileDocument& doc, int key) {
  auto v = Setting(doc, key);
  return v && *v == 1;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years start in March so February's length only matters at the end; 1970-01-01 gives era 4, yoe
  // 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: day 0 gives 1970-01-01.
void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

// Seconds and the daylight-saving flag are left out; the caller checks the flag on its own.
bool SameWallTime(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min;
}

}  // namespace

ScheduleRecord ScheduleRecordFromDocument(int32_t number, const ProfileDocument& doc) {
  ScheduleRecord r;
  r.number = number;
  r.start_time = Setting(doc, 1081).value_or(0);
  r.last_run = Number(doc, u"LastRun", u"Date").value_or(0);
  r.last_result = Utf16ToUtf8(doc.Get(u"LastRun", u"Result").value_or(u""));
  r.failure_count = static_cast<int32_t>(Number(doc, u"LastRun", u"FailureCount").value_or(0));
  // The weekly key wins over the daily one; with neither set, the schedule is monthly.
  if (IsOn(doc, 1092))
    r.kind = ScheduleKind::kWeekly;
  else if (IsOn(doc, 1046))
    r.kind = ScheduleKind::kDaily;
  else
    r.kind = ScheduleKind::kMonthly;
  for (size_t i = 0; i < kWeekdayKeys.size(); ++i)
    if (IsExactlyOne(doc, kWeekdayKeys[i])) r.weekday_mask |= 1u << i;
  for (size_t i = 0; i < kMonthDayKeys.size(); ++i)
    if (IsExactlyOne(doc, kMonthDayKeys[i])) r.month_day_mask |= 1u << i;
  r.incremental = IsOn(doc, 1057);
  // The target and disk identity are read only after a not-connected result, and only when setting
  // 1170 is absent or 0.
  if (r.last_result.find(kDiskNotConnected) != std::string::npos && Setting(doc, 1170).value_or(0) == 0) {
    auto text = [&doc](std::u16string_view section, std::u16string_view key) {
      return Utf16ToUtf8(doc.Get(section, key).value_or(u""));
    };
    r.target = text(u"Settings", u"1105");
    r.target_disk = {text(u"TargetDisk", u"UUID"), text(u"TargetDisk", u"Source"), text(u"TargetDisk", u"Type"),
                     text(u"TargetDisk", u"MountPoint")};
    // Waiting needs both a target and a remembered mount point.
    r.waiting_for_disk = !r.target.empty() && !r.target_disk.mountPoint.empty();
  }
  return r;
}

uint32_t DaysBack(uint32_t mask, uint32_t n, uint32_t k, bool inclusive) {
  // Bits 0..n-1 are the previous cycle, bits n.. the current one.
  const uint64_t m64 = mask;
  // Example: weekly, Monday only (mask 0b10), today Wednesday (k 3), inclusive: v has bits 1 and
  // 8, the window is bits 0..10, and the scan finds bit 8 at i = 2.
  uint64_t v = (m64 & ((uint64_t{1} << n) - 1)) | (m64 << n);
  // With a 28 to 30 day previous month, "31 (last)" also marks that month's last day, bit n-1.
  if ((n == 28 || n == 29 || n == 30) && (m64 & (uint64_t{1} << 30)))
    v |= uint64_t{1} << (n - 1);
  const uint64_t today = uint64_t{1} << (k + n);
  // Today's bit joins the window only once the start time has passed.
  const uint64_t window = (today - 1) | (inclusive ? today : 0);
  const uint64_t selected = v & window;
  for (uint32_t i = 0; i < n; ++i)
    if (selected & (uint64_t{1} << (k + n - i))) return i;
  return n;
}

// tm_mon is not normalised here, so an out-of-range month gives 31.
int DaysInPreviousMonth(const std::tm& fields) {
  int64_t year = fields.tm_year + 1900;
  int month = fields.tm_mon + 1;  // 1..12
  if (month < 1 || month > 12) return 31;
  if (--month == 0) {
    month = 12;
    --year;
  }
  const int64_t next_year = month == 12 ? year + 1 : year;
  const int next_month = month == 12 ? 1 : month + 1;
  // March 2024 gives February 2024: the days of March 1 minus those of February 1, 29.
  return static_cast<int>(DaysFromCivil(next_year, next_month, 1) - DaysFromCivil(year, month, 1));
}

int64_t ScheduledMoment(const std::tm& today, uint32_t days_back, int hour, int minute,
                        const LocalTime& zone, int64_t fallback) {
  int64_t y;
  int m, d;
  // Going through day counts lets days_back cross month and year ends.
  CivilFromDays(DaysFromCivil(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday) - days_back,
                &y, &m, &d);
  std::tm wanted{};
  wanted.tm_year = static_cast<int>(y - 1900);
  wanted.tm_mon = m - 1;
  wanted.tm_mday = d;
  wanted.tm_hour = hour;
  wanted.tm_min = minute;
  wanted.tm_sec = today.tm_sec;

  // Read the wall time once as standard and once as daylight time, and keep
  // the readings that really show that wall time with that flag.
  std::optional<int64_t> best, earliest_raw;
  for (int dst : {0, 1}) {
    std::tm f = wanted;
    f.tm_isdst = dst;
    auto t = zone.FromLocal(f);
    if (!t) continue;
    earliest_raw = earliest_raw ? std::min(*earliest_raw, *t) : *t;
    std::tm back{};
    // The flag check drops a reading that mktime moved across a transition into the other offset.
    if (zone.ToLocal(*t, &back) && SameWallTime(back, wanted) && (back.tm_isdst > 0) == (dst > 0))
      best = best ? std::min(*best, *t) : *t;
  }
  // A repeated wall time matches under both flags, and the minimum keeps the earlier one.
  if (best) return *best;
  if (earliest_raw) return *earliest_raw;  // a skipped wall time
  return fallback;
}

bool IsRetryableResult(std::string_view result, bool incremental) {
  // A result shorter than the prefix can never match.
  if (result.size() < kRetryPrefix) return false;
  for (const RetryText& r : kRetryTexts) {
    if (r.incremental_only && !incremental) continue;
    if (EqualsIgnoreAsciiCase(result.substr(0, kRetryPrefix), r.text.substr(0, kRetryPrefix)))
      return true;
  }
  return false;
}

Verdict EvaluateSchedule(const ScheduleRecord& record, int64_t now, const LocalTime& zone) {
  std::tm today{}, start{};
  // A time that cannot be converted never starts a run.
  if (!zone.ToLocal(now, &today) || !zone.ToLocal(record.start_time, &start))
    return Verdict::kNotDue;
  // Seconds of the minute are ignored on both sides.
  const int64_t sched = start.tm_hour * 3600 + start.tm_min * 60;
  const int64_t cur = today.tm_hour * 3600 + today.tm_min * 60;
  // At the very start minute today is not yet included, so the run starts at the first tick after
  // it.
  const bool passed = sched < cur;

  uint32_t days_back = 0;
  switch (record.kind) {
    case ScheduleKind::kDaily:
      // Daily at 09:00: at 10:30 the moment is today, at 08:00 yesterday.
      days_back = passed ? 0 : 1;
      break;
    case ScheduleKind::kWeekly:
      days_back = DaysBack(record.weekday_mask, 7, static_cast<uint32_t>(today.tm_wday), passed);
      break;
    case ScheduleKind::kMonthly:
      days_back = DaysBack(record.month_day_mask,
                           static_cast<uint32_t>(DaysInPreviousMonth(today)),
                           static_cast<uint32_t>(today.tm_mday - 1), passed);
      break;
  }
  // Example: at 10:30 with start 09:00 and days_back 1, this is now - 5400 - 86400.
  const int64_t fixed_days = now - (cur - sched) - int64_t{days_back} * kDaySeconds;
  const int64_t due =
      ScheduledMoment(today, days_back, start.tm_hour, start.tm_min, zone, fixed_days);

  // Any run at or after the latest scheduled moment satisfies it.
  if (record.last_run < due) {
    if (record.last_run != 0) return Verdict::kDue;
    // A configuration that never ran waits for its start time.
    return due >= record.start_time ? Verdict::kDue : Verdict::kNotDue;
  }
  // Three failures end the retries until the next scheduled moment.
  if (record.failure_count >= 3) return Verdict::kNotDue;
  if (!IsRetryableResult(record.last_result, record.incremental)) return Verdict::kNotDue;
  return Verdict::kRetry;
}

}  // namespace stowline
