/*
 * Decides whether a file passes a backup's filters. The constructor copies the configuration's
 * switches and limits, and picks which of the entry's time stamps the date tests read.
 * MatchesNameFilter tests a name against the include and exclude patterns. MatchesFilters applies
 * the date, age, size and attribute tests to an entry, measuring ages back from the run's start
 * time and scaling sizes by the configured unit.
 */
#include "engine/FileFilter.h"

#include "config/BackupConfiguration.h"
#include "fsenum/PathMatch.h"

namespace stowline {

namespace {

// Shifts a size value by 10 bits per unit, saturating instead of overflowing.
int64_t SizeLimit(int64_t value, int64_t unit) {
  // Units outside 0 to 3 count as plain bytes. For example, unit 2 gives a shift of 20, so a value
  // of 5 becomes 5242880.
  if (unit < 0 || unit > 3) unit = 0;
  int shift = static_cast<int>(unit) * 10;
  // Comparing with the bound shifted down catches overflow before the shift happens. At unit 3 the
  // bound is INT64_MAX >> 30, which is 8589934591.
  if (value > (INT64_MAX >> shift)) return INT64_MAX;
  if (value < (INT64_MIN >> shift)) return INT64_MIN;
  // The shift is done unsigned because shifting a negative signed value is undefined. The bounds
  // above already keep the result in range.
  return static_cast<int64_t>(static_cast<uint64_t>(value) << shift);
}

bool TriStateHolds(int64_t state, uint32_t attributes, uint32_t bit) {
  // State 2 passes any attributes. Any other state requires the bit's presence to equal state ==
  // 1, so 0, and also values such as 3, require the bit to be absent.
  return state == 2 || ((attributes & bit) != 0) == (state == 1);
}

}  // namespace

// The tested time stamp is last write when that is set, else creation, else last access.
FileFilter::FileFilter(const BackupConfiguration& c)
    : timeKind_(c.dateLastWrite ? kLastWrite : c.dateCreation ? kCreation : kLastAccess),
      include_(c.includePatterns),
      exclude_(c.excludePatterns),
      after_(c.after != 0),
      before_(c.before != 0),
      older_(c.olderThan != 0),
      newer_(c.newerThan != 0),
      afterTime_(c.afterDate),
      beforeTime_(c.beforeDate),
      olderValue_(static_cast<int32_t>(c.olderCount)),
      newerValue_(static_cast<int32_t>(c.newerCount)),
      ageUnit_(c.ageUnit),
      moreThan_(c.moreThan != 0),
      lessThan_(c.lessThan != 0),
      moreSize_(c.moreSize),
      lessSize_(c.lessSize),
      sizeUnit_(c.sizeUnit),
      archive_(c.attrArchive),
      hidden_(c.attrHidden),
      readOnly_(c.attrReadOnly),
      compressed_(c.attrCompressed),
      system_(c.attrSystem) {}

bool FileFilter::MatchesNameFilter(const std::string& name) const {
  // An empty include list includes every name, and an empty exclude list excludes none. A name
  // matching both lists is excluded.
  bool included = include_.empty() || PathMatchSpec(name, include_);
  bool excluded = !exclude_.empty() && PathMatchSpec(name, exclude_);
  return included && !excluded;
}

int64_t FileFilter::AgeInUnits(int64_t seconds) const {
  switch (ageUnit_) {
    case 0: return seconds;
    case 1: return seconds / 60;
    case 2: return seconds / 3600;
    case 3: return seconds / 86400;
    // For example, 8640000 seconds is 100 days, which unit 4 turns into 14.
    case 4: return seconds / 86400 / 7;
    case 5: return seconds / 86400 / 30;
    case 6: return seconds / 86400 / 91;
    case 7: return seconds / 86400 / 365;
    default: return 0;
  }
}

int64_t FileFilter::EntryTime(const FileEntry& entry) const {
  switch (timeKind_) {
    case kLastWrite: return ClampFileTime(entry.lastWriteTime);
    case kCreation: return ClampFileTime(entry.creationTime);
    default: return ClampFileTime(entry.lastAccessTime);
  }
}

bool FileFilter::MatchesFilters(const FileEntry& entry, int64_t startTime) const {
  // The entry's time is read only when a date or age test is on.
  const int64_t t = (after_ || before_ || older_ || newer_) ? EntryTime(entry) : 0;
  if (after_ && t < afterTime_) return false;
  if (before_ && t > beforeTime_) return false;
  // Age is counted in whole units since the entry's time. A time at or after the start gives an
  // age of 0.
  const int64_t age = t < startTime ? AgeInUnits(startTime - t) : 0;
  // With a count of 3 days, an entry 2.9 days old has an age of 2 and fails. A time later than the
  // start always fails.
  if (older_ && (t > startTime || age < olderValue_)) return false;
  // A time at or after the start passes. Only a past time whose age is above the count fails.
  if (newer_ && t < startTime && age > newerValue_) return false;
  // Directories skip the size tests.
  if (!entry.IsDirectory()) {
    const int64_t size = static_cast<int64_t>(entry.size);
    // Both bounds are strict. With moreSize 1 in unit 1, a file of exactly 1024 bytes fails.
    if (moreThan_ && !(size > SizeLimit(moreSize_, sizeUnit_))) return false;
    if (lessThan_ && !(size < SizeLimit(lessSize_, sizeUnit_))) return false;
  }
  const uint32_t a = entry.attributes;
  return TriStateHolds(archive_, a, kAttrArchive) && TriStateHolds(hidden_, a, kAttrHidden) &&
         TriStateHolds(readOnly_, a, kAttrReadOnly) &&
         TriStateHolds(compressed_, a, kAttrCompressed) && TriStateHolds(system_, a, kAttrSystem);
}

}  // namespace stowline
