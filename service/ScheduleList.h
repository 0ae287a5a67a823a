// The configurations the scheduler watches: built from the "*.slc" files of
// the application folder, evaluated at every tick, and launched when due.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/LocalTime.h"
#include "service/Schedule.h"

namespace stowline {

class ScheduleList {
 public:
  // Starts the archiver for a configuration number; true when it started.
  using Launcher = std::function<bool(int32_t number)>;

  // `folder` is the application folder with its trailing "/", or empty when
  // it could not be determined (the list then stays empty).
  ScheduleList(std::string folder, Launcher launcher);

  // Reads every configuration file afresh. A file that is missing, not a
  // profile, or not named exactly "<number>.slc" with a number of at least 1
  // gives no record.
  void Build();
  void Clear() { records_.clear(); }

  // Evaluates every record in list order; true when at least one archiver
  // was started.
  bool EvaluateAll(int64_t now, const LocalTime& zone);

  const std::vector<ScheduleRecord>& records() const { return records_; }

  // The path of a configuration file.
  std::string ConfigPath(int32_t number) const;

  // Before a retry: the failure counter read afresh must be below 3, and the
  // file must take a write of it (made under the file lock, so no reader ever
  // sees a value other than the real count) and read it back.
  bool ProbeFailureCount(int32_t number) const;

 private:
  bool Evaluate(const ScheduleRecord& record, int64_t now, const LocalTime& zone);
  // The record's last run found its backup disk not connected, and the disk
  // holds the target now.
  bool DiskIsBack(const ScheduleRecord& record) const;

  std::string folder_;
  Launcher launcher_;
  std::vector<ScheduleRecord> records_;
};

}  // namespace stowline
