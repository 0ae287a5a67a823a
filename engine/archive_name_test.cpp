#include "engine/ArchiveName.h"

#include <gtest/gtest.h>

#include <ctime>

#include "tests/TestSupport.h"

namespace stowline {
namespace {

int64_t Local(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(ArchiveNameTest, FormsNamesAndWildcardsFromPatterns) {
  const int64_t when = Local(2014, 3, 3, 14, 5, 9);
  const struct {
    const char* pattern;
    const char* name;
    const char* wildcard;
    int yearPosition;
  } cases[] = {
      {"My files to backup \\YYYY-\\MM-\\DD \\hh \\mm \\ss",
       "My files to backup 2014-03-03 14 05 09.zip", "My files to backup ????-??-?? ?? ?? ??.zip", 19},
      {"Backup \\YYYY\\MM\\DD", "Backup 20140303.zip", "Backup ????????.zip", 7},
      {"", "Archive.zip", "Archive.zip", -1},
      {"a/b:c", "abc.zip", "abc.zip", -1},
      {"50% of \\YYYY", "50% of 2014.zip", "50% of ????.zip", 7},
      {"%Y literal", "%Y literal.zip", "%Y literal.zip", -1},
      {"Keep.ZIP", "Keep.ZIP", "Keep.ZIP", -1},
      {"q?*\"<>|x\\ss\\ss", "qx0909.zip", "qx????.zip", -1},
      {"Путь \\YYYY", "Путь 2014.zip", "Путь ????.zip", 9},  // byte positions
  };
  for (const auto& c : cases) {
    ArchiveName n(c.pattern);
    EXPECT_EQ(n.Format(when), c.name) << c.pattern;
    EXPECT_EQ(n.WildcardName(), c.wildcard) << c.pattern;
    EXPECT_EQ(n.Position(ArchiveName::kYear), c.yearPosition) << c.pattern;
  }
}

TEST(ArchiveNameTest, DatesRoundTripThroughNames) {
  ArchiveName full("Backup \\YYYY-\\MM-\\DD \\hh\\mm\\ss");
  const int64_t when = Local(2021, 11, 30, 23, 59, 58);
  EXPECT_EQ(full.ParseArchiveDate(full.Format(when)), when);
  EXPECT_EQ(full.ArchiveNameForDate(when), full.Format(when));

  // Missing fields read as 2000-01-01 00:00:00; only known fields are filled.
  ArchiveName dayOnly("Daily \\DD");
  EXPECT_EQ(dayOnly.ParseArchiveDate("Daily 17.zip"), Local(2000, 1, 17, 0, 0, 0));
  EXPECT_EQ(dayOnly.ArchiveNameForDate(when), "Daily 30.zip");
  ArchiveName none("Plain");
  EXPECT_EQ(none.ParseArchiveDate("Plain.zip"), Local(2000, 1, 1, 0, 0, 0));
  // A name shorter than the positions keeps the defaults instead of reading past it.
  EXPECT_EQ(full.ParseArchiveDate("Backup"), Local(2000, 1, 1, 0, 0, 0));
}

}  // namespace
}  // namespace stowline
