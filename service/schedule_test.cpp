/*
 * Checks how a configuration's schedule is judged: EvaluateSchedule turns a ScheduleRecord and the
 * current time into not due, due or retry, helped by ScheduledMoment, DaysBack and
 * DaysInPreviousMonth. RunCase turns each table row into a record, converting its local times to
 * epoch seconds with mktime under the zone that ScopedTimeZone has set. This lets the same
 * wall-clock rows run in four zones and the daylight-saving rows run under the central European
 * rule. A run becomes due once the scheduled minute is over and no run has happened since the
 * scheduled moment; some failure texts give a retry while the count is below 3. The file also
 * checks how ScheduleRecordFromDocument reads a profile document and how ParseCommandLine reads
 * the service and stop words.
 */
#include "service/Schedule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/ProfileDocument.h"
#include "platform/Utf.h"
#include "service/CommandLine.h"
#include "service/LocalTime.h"

namespace stowline {
namespace {

// Sets TZ for the scope. The zones are POSIX rule strings, so no zone database
// is needed; the evaluation runs on the real localtime_r/mktime path.
class ScopedTimeZone {
 public:
  // Saves any existing TZ so the destructor can put it back; tzset makes localtime_r and mktime
  // use the new value at once.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // A TZ that was unset before the scope is unset again rather than left set.
  ~ScopedTimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was unset before the scope.
  std::optional<std::string> old_;
};

// "YYYY-MM-DD HH:MM:SS", optionally followed by " dst" or " std" to pick one
// reading of a wall time that a daylight-saving change repeats.
int64_t Local(const std::string& text) {
  // Zeroed so that every field sscanf leaves alone reads as 0.
  std::tm f{};
  // Eight bytes hold the at most seven characters that %7s stores plus its terminator.
  char flag[8] = "";
  int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d %7s", &f.tm_year, &f.tm_mon, &f.tm_mday,
                      &f.tm_hour, &f.tm_min, &f.tm_sec, flag);
  // Six fields are required; the flag is the optional seventh.
  EXPECT_GE(n, 6) << text;
  // tm counts years from 1900 and months from 0: "2026-06-10" becomes tm_year 126 and tm_mon 5.
  f.tm_year -= 1900;
  f.tm_mon -= 1;
  // -1 lets mktime decide; 02:30 on 25 October happens twice in the central European zone, and
  // "dst" gives the first instant while "std" gives the one an hour later.
  f.tm_isdst = std::string(flag) == "dst" ? 1 : std::string(flag) == "std" ? 0 : -1;
  return static_cast<int64_t>(std::mktime(&f));
}

// Weekday bits use the same index as DaysBack's k, where 2, 3 and 4 are Tuesday, Wednesday and
// Thursday, as in tm_wday.
constexpr uint32_t kWednesday = 1u << 3;
// Month-day bits are the day minus one, so day 30 is bit 29, the same way ReadsTheKeys builds its
// expected mask.
constexpr uint32_t kDay30 = 1u << 29;
// In a month shorter than 31 days the last-day run falls on the 1st of the next month: nothing on
// 30 April, due at 00:01 on 1 May.
constexpr uint32_t kLast = 1u << 30;  // "31 (last)"
// A retryable failure text: a count of 1 gives a retry and a count of 3 does not.
constexpr const char* kConnection = "Failure - Couldn't establish connection (12029)";

// One schedule row: a profile's keys, its last outcome, the current time and the expected verdict.
struct Case {
  const char* name;
  ScheduleKind kind;
  // Fills both the weekday and the month-day mask; the kind decides which of them is read.
  uint32_t mask;
  const char* start;     // key 1081, local time
  const char* last_run;  // "" for never
  const char* result;
  // LastRun FailureCount.
  int32_t failures;
  // Settings 1057, which decides whether a read failure is retried.
  bool incremental;
  const char* now;
  Verdict expected;
};

// Short names keep the table rows readable.
constexpr ScheduleKind D = ScheduleKind::kDaily;
constexpr ScheduleKind W = ScheduleKind::kWeekly;
constexpr ScheduleKind M = ScheduleKind::kMonthly;
constexpr Verdict kNo = Verdict::kNotDue;
constexpr Verdict kDue = Verdict::kDue;
constexpr Verdict kRetry = Verdict::kRetry;

// Wall-clock cases that hold in every zone.
const Case kCases[] = {
    {"daily, within the scheduled minute", D, 0, "2026-01-05 09:00:00", "2026-06-09 09:01:00",
     "Success", 0, false, "2026-06-10 09:00:30", kNo},
    {"daily, first tick after the minute", D, 0, "2026-01-05 09:00:00", "2026-06-09 09:01:00",
     "Success", 0, false, "2026-06-10 09:01:10", kDue},
    {"daily, before the hour", D, 0, "2026-01-05 09:00:00", "2026-06-09 09:01:00", "Success", 0,
     false, "2026-06-10 08:15:00", kNo},
    {"daily, three days off", D, 0, "2026-01-05 09:00:00", "2026-06-06 09:01:00", "Success", 0,
     false, "2026-06-09 14:00:00", kDue},
    {"daily, the tick after the catch-up run", D, 0, "2026-01-05 09:00:00", "2026-06-09 14:00:01",
     "Success", 0, false, "2026-06-09 14:02:00", kNo},
    {"weekly Wednesday, before the hour, run last week", W, kWednesday, "2026-01-05 09:00:00",
     "2026-06-03 09:01:00", "Success", 0, false, "2026-06-10 08:30:00", kNo},
    {"weekly Wednesday, before the hour, last week's run missed", W, kWednesday,
     "2026-01-05 09:00:00", "2026-06-03 08:59:00", "Success", 0, false, "2026-06-10 08:30:00",
     kDue},
    {"weekly Wednesday, after the hour", W, kWednesday, "2026-01-05 09:00:00",
     "2026-06-03 09:01:00", "Success", 0, false, "2026-06-10 09:01:00", kDue},
    {"weekly Wednesday, on Tuesday", W, kWednesday, "2026-01-05 09:00:00", "2026-06-03 09:01:00",
     "Success", 0, false, "2026-06-09 23:59:00", kNo},
    // With no day selected the moment is always seven days back at the hour.
    {"weekly, no day selected, seven days on", W, 0, "2026-01-05 09:00:00", "2026-06-03 09:01:00",
     "Success", 0, false, "2026-06-10 23:00:00", kNo},
    {"weekly, no day selected, the day after", W, 0, "2026-01-05 09:00:00", "2026-06-03 09:01:00",
     "Success", 0, false, "2026-06-11 00:01:00", kDue},
    {"monthly last, 30 April", M, kLast, "2026-01-05 09:00:00", "2026-03-31 09:01:00", "Success",
     0, false, "2026-04-30 10:00:00", kNo},
    {"monthly last, 1 May at the first tick", M, kLast, "2026-01-05 09:00:00",
     "2026-03-31 09:01:00", "Success", 0, false, "2026-05-01 00:01:00", kDue},
    {"monthly last, 1 May after the April run", M, kLast, "2026-01-05 09:00:00",
     "2026-05-01 00:01:05", "Success", 0, false, "2026-05-01 09:30:00", kNo},
    {"monthly last, 31 May", M, kLast, "2026-01-05 09:00:00", "2026-05-01 00:01:05", "Success", 0,
     false, "2026-05-31 09:01:00", kDue},
    {"monthly last, 28 February", M, kLast, "2026-01-05 09:00:00", "2026-01-31 09:01:00",
     "Success", 0, false, "2026-02-28 23:00:00", kNo},
    {"monthly last, 1 March", M, kLast, "2026-01-05 09:00:00", "2026-01-31 09:01:00", "Success", 0,
     false, "2026-03-01 00:01:00", kDue},
    {"monthly day 30, 1 March", M, kDay30, "2026-01-05 09:00:00", "2026-01-30 09:01:00",
     "Success", 0, false, "2026-03-01 10:00:00", kDue},
    {"monthly day 30, 1 March after that run", M, kDay30, "2026-01-05 09:00:00",
     "2026-03-01 10:00:02", "Success", 0, false, "2026-03-01 10:02:00", kNo},
    {"monthly day 30, 29 March", M, kDay30, "2026-01-05 09:00:00", "2026-03-01 10:00:02",
     "Success", 0, false, "2026-03-29 23:00:00", kNo},
    {"monthly day 30, 30 March", M, kDay30, "2026-01-05 09:00:00", "2026-03-01 10:00:02",
     "Success", 0, false, "2026-03-30 09:01:00", kDue},
    {"monthly day 30, 1 March of a leap year", M, kDay30, "2026-01-05 09:00:00",
     "2028-01-30 09:01:00", "Success", 0, false, "2028-03-01 10:00:00", kDue},
    {"monthly, no day selected", M, 0, "2026-01-05 09:00:00", "2026-05-20 09:01:00", "Success", 0,
     false, "2026-06-10 10:00:00", kNo},
    {"never ran, created after the hour, same day", D, 0, "2026-06-11 09:00:00", "", "", 0, false,
     "2026-06-10 10:02:00", kNo},
    {"never ran, next day within the minute", D, 0, "2026-06-11 09:00:00", "", "", 0, false,
     "2026-06-11 09:00:30", kNo},
    {"never ran, next day after the minute", D, 0, "2026-06-11 09:00:00", "", "", 0, false,
     "2026-06-11 09:01:05", kDue},
    {"retry with count 1", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00", kConnection, 1,
     false, "2026-06-10 09:03:00", kRetry},
    {"no retry with count 3", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00", kConnection, 3,
     false, "2026-06-10 09:03:00", kNo},
    {"count 3: the next scheduled run", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00",
     kConnection, 3, false, "2026-06-11 09:01:00", kDue},
    {"retry text in another case", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00",
     "FAILURE - couldn't ESTABLISH connection (1)", 1, false, "2026-06-10 09:03:00", kRetry},
    {"read failure of a full backup", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00",
     "Failure - Couldn't read file (/home/a)", 0, false, "2026-06-10 09:03:00", kNo},
    {"read failure of an incremental backup", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00",
     "Failure - Couldn't read file (/home/a)", 0, true, "2026-06-10 09:03:00", kRetry},
    {"a missing source folder of a full backup", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00",
     "Failure - Source directory doesn't exist (/media/ann/Photos)", 0, false, "2026-06-10 09:03:00", kRetry},
    {"a target disk that is not connected", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00",
     "Failure - Target directory doesn't exist (/mnt/usb: the backup disk is not connected)", 1, true,
     "2026-06-10 09:03:00", kRetry},
    {"a target on another disk waits for the user", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00",
     "Failure - Target directory is on another disk (/mnt/usb)", 0, false, "2026-06-10 09:03:00", kNo},
    {"run in progress", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00",
     "Failure - Operation was not completed", 0, false, "2026-06-10 09:03:00", kNo},
    {"a retry text cut short", D, 0, "2026-01-05 09:00:00", "2026-06-10 09:01:00",
     "Failure - Couldn't establis", 0, false, "2026-06-10 09:03:00", kNo},
};

// Cases around the daylight-saving changes of the central European rule
// (2026: clocks go forward on 29 March at 02:00, back on 25 October at 03:00).
const Case kDaylightCases[] = {
    {"fall back: no early run in the repeated hour", D, 0, "2026-01-05 09:00:00",
     "2026-10-24 09:01:00", "Success", 0, false, "2026-10-25 02:30:00 std", kNo},
    {"fall back: no early run in the morning", D, 0, "2026-01-05 09:00:00", "2026-10-24 09:01:00",
     "Success", 0, false, "2026-10-25 08:58:00", kNo},
    {"fall back: the day's run", D, 0, "2026-01-05 09:00:00", "2026-10-24 09:01:00", "Success", 0,
     false, "2026-10-25 09:01:00", kDue},
    {"fall back inside a weekly window", W, kWednesday, "2026-01-05 09:00:00",
     "2026-10-21 09:01:00", "Success", 0, false, "2026-10-25 03:00:00", kNo},
    {"fall back inside a weekly window, next Wednesday", W, kWednesday, "2026-01-05 09:00:00",
     "2026-10-21 09:01:00", "Success", 0, false, "2026-10-28 09:01:00", kDue},
    {"repeated hour: first pass", D, 0, "2026-01-05 02:30:00", "2026-10-24 02:31:00", "Success",
     0, false, "2026-10-25 02:31:00 dst", kDue},
    {"repeated hour: second pass after the run", D, 0, "2026-01-05 02:30:00",
     "2026-10-25 02:31:00 dst", "Success", 0, false, "2026-10-25 02:31:00 std", kNo},
    {"spring forward: before the hour", D, 0, "2026-01-05 09:00:00", "2026-03-28 09:01:00",
     "Success", 0, false, "2026-03-29 08:30:00", kNo},
    {"spring forward: the day's run", D, 0, "2026-01-05 09:00:00", "2026-03-28 09:01:00",
     "Success", 0, false, "2026-03-29 09:01:00", kDue},
    {"skipped hour: the run after the gap", D, 0, "2026-01-05 02:30:00", "2026-03-28 02:31:00",
     "Success", 0, false, "2026-03-29 03:01:00", kDue},
    {"skipped hour: no second run", D, 0, "2026-01-05 02:30:00", "2026-03-29 03:01:00", "Success",
     0, false, "2026-03-29 03:31:00", kNo},
};

// UTC, a fixed zone nine hours ahead, and two zones with daylight saving in opposite hemispheres;
// the wall-clock rows must give the same verdict in each.
const char* const kZones[] = {"UTC0", "JST-9", "CET-1CEST,M3.5.0,M10.5.0/3",
                              "AEST-10AEDT,M10.1.0,M4.1.0/3"};
// Same rule as the third zone; the daylight rows use its 2026 change dates.
const char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Names the verdict for the failure message.
const char* VerdictName(Verdict v) {
  return v == Verdict::kDue ? "due" : v == Verdict::kRetry ? "retry" : "not due";
}

// Builds the record in the current TZ, so start, last run and now are read as wall times of that
// zone.
void RunCase(const Case& c, const char* zone_name) {
  ScheduleRecord r;
  r.number = 1;
  r.kind = c.kind;
  r.weekday_mask = c.mask;
  r.month_day_mask = c.mask;
  r.start_time = Local(c.start);
  // An empty last_run gives 0, the never-ran value.
  r.last_run = *c.last_run ? Local(c.last_run) : 0;
  r.last_result = c.result;
  r.failure_count = c.failures;
  r.incremental = c.incremental;
  // Reads the process zone, so it follows the TZ the caller set.
  SystemLocalTime zone;
  Verdict got = EvaluateSchedule(r, Local(c.now), zone);
  EXPECT_EQ(got, c.expected) << c.name << " in " << zone_name << ": got " << VerdictName(got);
}

TEST(EvaluateScheduleTest, WallClockCasesInSeveralZones) {
  // Each zone's scope closes before the next opens, so TZ is restored between zones.
  for (const char* tz : kZones) {
    ScopedTimeZone zone(tz);
    for (const Case& c : kCases) RunCase(c, tz);
  }
}

// Only the central European zone is used because the rows are written around its change dates.
TEST(EvaluateScheduleTest, AcrossDaylightSavingChanges) {
  ScopedTimeZone zone(kCentralEurope);
  for (const Case& c : kDaylightCases) RunCase(c, kCentralEurope);
}

// ScheduledMoment counts calendar days and keeps the seconds of today: subtracting 7×86400 from
// 09:00:17 on 28 October would land at 10:00:17 on 21 October, because the clocks went back in
// between.
TEST(EvaluateScheduleTest, ScheduledMomentCountsCalendarDays) {
  ScopedTimeZone zone(kCentralEurope);
  SystemLocalTime local;
  std::tm today{};
  // Fills today with the broken-down local time of 08:00:17 on 28 October.
  ASSERT_TRUE(local.ToLocal(Local("2026-10-28 08:00:17"), &today));
  // Seven days back crosses the change of 25 October: still 09:00 local.
  EXPECT_EQ(ScheduledMoment(today, 7, 9, 0, local, 0), Local("2026-10-21 09:00:17"));
  // Zero days back keeps the date and changes only the hour and minute.
  EXPECT_EQ(ScheduledMoment(today, 0, 9, 0, local, 0), Local("2026-10-28 09:00:17"));
  // The repeated 02:30 of 25 October is read as its first occurrence.
  ASSERT_TRUE(local.ToLocal(Local("2026-10-25 12:00:00"), &today));
  EXPECT_EQ(ScheduledMoment(today, 0, 2, 30, local, 0), Local("2026-10-25 02:30:00 dst"));
}

// DaysBack(mask, n, k, inclusive) gives how many days ago the latest selected day was. k is
// today's index, either the weekday or the day of the month minus one, and n is the cycle length,
// either 7 or the days of the previous month. Inclusive lets today itself count once its hour has
// passed, and an empty mask gives n.
TEST(DaysBackTest, Table) {
  struct {
    uint32_t mask, n, k;
    bool inclusive;
    uint32_t expected;
  } cases[] = {
      {kWednesday, 7, 3, false, 7},  // Wednesday before the hour
      {kWednesday, 7, 3, true, 0},   // Wednesday after the hour
      {kWednesday, 7, 4, false, 1},  // Thursday
      {kWednesday, 7, 2, true, 6},   // Tuesday
      {0, 7, 5, true, 7},            // nothing selected
      {kLast, 31, 29, true, 30},     // 30 April: 31 March
      {kLast, 30, 0, false, 1},      // 1 May: 30 April
      {kLast, 30, 0, true, 1},
      {kLast, 28, 0, false, 1},      // 1 March: 28 February
      {kLast, 30, 30, true, 0},      // 31 May itself
      {kDay30, 28, 0, true, 28},     // 1 March: no 30 February
      {kDay30, 29, 0, true, 29},     // leap year
      {kDay30, 28, 29, true, 0},     // 30 March
      {1u, 30, 14, true, 14},        // day 1 seen from day 15
  };
  // Worked: 30 April is k 29 with n 31 for March, and the last-day bit finds 31 March 30 days
  // back; from 1 March (k 0, n 28) there is no 30 February, giving 28, which is back to 1
  // February.
  for (const auto& c : cases)
    EXPECT_EQ(DaysBack(c.mask, c.n, c.k, c.inclusive), c.expected)
        << "mask " << c.mask << " n " << c.n << " k " << c.k << " inclusive " << c.inclusive;
}

// Takes a tm for the 1st of a month and returns the length of the month before it; January looks
// back into December of the year before, and 2100 has a 28-day February while 2000 has 29.
TEST(DaysInPreviousMonthTest, Table) {
  struct {
    int year, month, expected;
  } cases[] = {{2026, 1, 31}, {2026, 3, 28}, {2028, 3, 29}, {2100, 3, 28},
               {2000, 3, 29}, {2026, 5, 30}, {2026, 8, 31}};
  for (const auto& c : cases) {
    std::tm f{};
    f.tm_year = c.year - 1900;
    f.tm_mon = c.month - 1;
    f.tm_mday = 1;
    EXPECT_EQ(DaysInPreviousMonth(f), c.expected) << c.year << "-" << c.month;
  }
}

// Builds a document as stored on disk: the bytes FF FE, a UTF-16LE byte-order mark, then the text
// in UTF-16LE; FromBytes reports through valid whether it could read them.
ProfileDocument Document(const std::u16string& text) {
  const std::string bytes = std::string("\xFF\xFE", 2) + Utf16LeBytes(text);
  bool valid = false;
  ProfileDocument doc = ProfileDocument::FromBytes(bytes, &valid);
  EXPECT_TRUE(valid);
  return doc;
}

// A 1057 value of " 1x" still reads as incremental, and each of the other keys is read into its
// own field.
TEST(ScheduleRecordTest, ReadsTheKeys) {
  ProfileDocument doc = Document(
      u"[Settings]\r\n1081=1765616400\r\n1046=1\r\n1092=0\r\n1057= 1x\r\n"
      u"1086=1\r\n1065=2\r\n1089=\r\n1080=1\r\n"
      u"1010=1\r\n1021=1\r\n1030=1\r\n1000=1\r\n1009=1\r\n1011=1\r\n1020=1\r\n1022=1\r\n1023=1\r\n"
      u"[LastRun]\r\nDate=1765620000\r\nResult=Failure - x\r\nFailureCount=2\r\n");
  // The number comes from the caller, not from the document.
  ScheduleRecord r = ScheduleRecordFromDocument(7, doc);
  EXPECT_EQ(r.number, 7);
  EXPECT_EQ(r.start_time, 1765616400);
  EXPECT_EQ(r.last_run, 1765620000);
  EXPECT_EQ(r.last_result, "Failure - x");
  EXPECT_EQ(r.failure_count, 2);
  EXPECT_EQ(r.kind, ScheduleKind::kDaily);
  EXPECT_TRUE(r.incremental);
  EXPECT_EQ(r.weekday_mask, (1u << 0) | (1u << 6));  // "2" is not a selected day
  uint32_t days = 0;
  for (int d : {1, 2, 9, 10, 19, 20, 29, 30, 31}) days |= 1u << (d - 1);
  EXPECT_EQ(r.month_day_mask, days);
}

// Settings 1046 set to 1 makes a daily schedule; otherwise a nonzero 1092, even -3, makes it
// weekly; anything else, including an empty 1046 or an unused 1066, leaves it monthly.
TEST(ScheduleRecordTest, KindAndDefaults) {
  struct {
    std::u16string settings;
    ScheduleKind kind;
  } cases[] = {
      {u"", ScheduleKind::kMonthly},
      {u"1066=1\r\n", ScheduleKind::kMonthly},  // never read
      {u"1046=1\r\n", ScheduleKind::kDaily},
      {u"1046=1\r\n1092=1\r\n", ScheduleKind::kWeekly},
      {u"1046=\r\n1092=0\r\n", ScheduleKind::kMonthly},
      {u"1092=-3\r\n", ScheduleKind::kWeekly},
  };
  for (const auto& c : cases) {
    // Only the Settings section is present, so times, count and result take their defaults of 0
    // and the empty string.
    ScheduleRecord r = ScheduleRecordFromDocument(1, Document(u"[Settings]\r\n" + c.settings));
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.start_time, 0);
    EXPECT_EQ(r.last_run, 0);
    EXPECT_EQ(r.failure_count, 0);
    EXPECT_EQ(r.last_result, "");
  }
}

// Both words match in any letter case and after a leading -, and stop also matches after / or --.
// Stop still counts after another argument, but neither word counts when another argument follows
// it, and longer words such as stopped do not match.
TEST(CommandLineTest, Words) {
  struct {
    std::vector<std::string> args;
    bool service, stop;
  } cases[] = {
      {{}, false, false},
      {{"service"}, true, false},
      {{"SERVICE"}, true, false},
      {{"-service"}, true, false},
      {{"service", "now"}, false, false},
      {{"Stop"}, false, true},
      {{"stop"}, false, true},
      {{"-STOP"}, false, true},
      {{"/stop"}, false, true},
      {{"--stop"}, false, true},
      {{"x", "-stop"}, false, true},
      {{"-stop", "x"}, false, false},
      {{"stopped"}, false, false},
      {{"run"}, false, false},
  };
  for (const auto& c : cases) {
    CommandLine cl = ParseCommandLine(c.args);
    std::string joined;
    // Brackets make empty lists and separate arguments visible in the failure message.
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(cl.service_mode, c.service) << joined;
    EXPECT_EQ(cl.stop, c.stop) << joined;
  }
}

}  // namespace
}  // namespace stowline
