// The name, date, age, size and attribute filters of a backup.
#pragma once

#include <cstdint>
#include <string>

#include "fsenum/FileEntry.h"

namespace stowline {

struct BackupConfiguration;

class FileFilter {
 public:
  enum TimeKind { kLastWrite, kCreation, kLastAccess };

  FileFilter() = default;
  explicit FileFilter(const BackupConfiguration& config);

  // The file name alone against the include and exclude patterns.
  bool MatchesNameFilter(const std::string& name) const;
  // Date, age, size and attribute tests for a run started at `startTime`.
  bool MatchesFilters(const FileEntry& entry, int64_t startTime) const;

  // An age in seconds in the configured unit (integer division).
  int64_t AgeInUnits(int64_t seconds) const;

 private:
  int64_t EntryTime(const FileEntry& entry) const;

  TimeKind timeKind_ = kLastAccess;
  std::string include_, exclude_;
  bool after_ = false, before_ = false, older_ = false, newer_ = false;
  int64_t afterTime_ = 0, beforeTime_ = 0;
  int32_t olderValue_ = 0, newerValue_ = 0;
  int64_t ageUnit_ = 3;
  bool moreThan_ = false, lessThan_ = false;
  int64_t moreSize_ = 0, lessSize_ = 0, sizeUnit_ = 1;
  // Tri-states: 1 requires the attribute, 0 its absence, 2 ignores it.
  int64_t archive_ = 2, hidden_ = 2, readOnly_ = 2, compressed_ = 2, system_ = 2;
};

}  // namespace stowline
