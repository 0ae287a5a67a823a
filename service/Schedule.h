// One configuration's schedule and last result, and the question asked of it
// at every tick: is a run due now?
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/FileSystemIdentity.h"
#include "platform/ProfileDocument.h"
#include "service/LocalTime.h"

namespace stowline {

enum class ScheduleKind { kDaily = 0, kWeekly = 1, kMonthly = 2 };

struct ScheduleRecord {
  int32_t number = 0;
  int64_t start_time = 0;  // key 1081: the hour and minute, and the earliest first run
  int64_t last_run = 0;    // "LastRun" "Date"; 0 = never ran
  std::string last_result;
  int32_t failure_count = 0;
  ScheduleKind kind = ScheduleKind::kMonthly;
  uint32_t weekday_mask = 0;    // bit 0 Sunday .. bit 6 Saturday
  uint32_t month_day_mask = 0;  // bit d-1 for day d; bit 30 is "31 (last)"
  bool incremental = false;
  // The last run found the disk of its folder target not connected; the
  // target and the file system remembered for it ("[TargetDisk]").
  bool waiting_for_disk = false;
  std::string target;
  FileSystemIdentity target_disk;
};

enum class Verdict {
  kNotDue,
  kDue,    // the last run is older than the most recent scheduled moment
  kRetry,  // the last run failed for a reason worth another try
};

// The record of the configuration `number` from its parsed file.
ScheduleRecord ScheduleRecordFromDocument(int32_t number, const ProfileDocument& doc);

// How many days ago the most recent selected day of a cycle of `n` days was,
// looking at most n - 1 days back from today's index `k` (today itself counts
// when `inclusive`); n when no selected day lies in that window. For month
// days, "31 (last)" also stands for the last day of a shorter previous month.
uint32_t DaysBack(uint32_t mask, uint32_t n, uint32_t k, bool inclusive);

// The number of days of the month before the one in `fields`.
int DaysInPreviousMonth(const std::tm& fields);

// The scheduled moment `days_back` local calendar days before the day of
// `today`, at hour:minute and the seconds of `today`. Days that a
// daylight-saving change made 23 or 25 hours long are counted as calendar
// days; a repeated local time gives its earlier instant, a skipped one the
// instant before the gap.
int64_t ScheduledMoment(const std::tm& today, uint32_t days_back, int hour, int minute,
                        const LocalTime& zone, int64_t fallback);

// Whether a last result is one of the failures worth retrying (the first 28
// characters compared without regard to case).
bool IsRetryableResult(std::string_view result, bool incremental);

// The decision for one record at `now`. kRetry still needs the failure-count
// probe of the configuration file before a launch.
Verdict EvaluateSchedule(const ScheduleRecord& record, int64_t now, const LocalTime& zone);

}  // namespace stowline
