// Archive names formed from a configuration's pattern, whose placeholders
// "\YYYY", "\MM", "\DD", "\hh", "\mm" and "\ss" stand for the run's date.
//
//   ArchiveName n("Backup \\YYYY\\MM\\DD");
//   n.Format(start)     -> "Backup 20140303.zip"
//   n.WildcardName()    -> "Backup ????????.zip"
//   n.ParseArchiveDate("Backup 20140303.zip") -> local 2014-03-03 00:00:00
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace stowline {

class ArchiveName {
 public:
  enum Field { kYear, kMonth, kDay, kHour, kMinute, kSecond, kFieldCount };

  explicit ArchiveName(const std::string& pattern);

  // The archive name with the placeholders filled from `when` in local time.
  std::string Format(int64_t when) const;
  // Every date field replaced by "?" wildcards.
  const std::string& WildcardName() const { return wildcard_; }
  // Byte position of each field in a formatted name, -1 when absent.
  int Position(Field field) const { return positions_[field]; }

  // The local time encoded in a name; missing fields read as 2000-01-01 00:00:00.
  int64_t ParseArchiveDate(const std::string& name) const;
  // The wildcard name with the known fields filled from `date`.
  std::string ArchiveNameForDate(int64_t date) const;

 private:
  std::string format_;  // strftime text, literal "%" kept as "|"
  std::string wildcard_;
  std::array<int, kFieldCount> positions_;
};

}  // namespace stowline
