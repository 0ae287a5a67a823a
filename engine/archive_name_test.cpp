#include "engine/ArchiveName.h"
#include "engine/PartialArchiveName.h"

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

// Temporary names carry the final name and the configuration; a run takes
// only its own configuration's names for leftovers.
TEST(PartialArchiveNameTest, NamesAndLeftoversOfOneConfiguration) {
  PartialArchiveName p("/home/u/.config/Quenwick/Stowline/7.slc", "Backup \\YYYY-\\MM-\\DD");
  EXPECT_EQ(p.For("/t/Backup 2026-12-13.zip"), "/t/Backup 2026-12-13.zip.stowline-7.partial");
  EXPECT_EQ(p.For("/t/Backup 2026-12-13.z01"), "/t/Backup 2026-12-13.z01.stowline-7.partial");
  const struct {
    const char* name;
    bool leftover;
  } cases[] = {
      {"Backup 2026-12-13.zip.stowline-7.partial", true},
      {"Backup 2026-12-13.z01.stowline-7.partial", true},
      {"backup 2026-12-13.ZIP.stowline-7.partial", true},
      {"Backup 2026-12-13.zip.stowline-8.partial", false},   // another configuration
      {"Backup 2026-12-13.zip.stowline-7.PARTIAL", false},
      {"Backup 2026-12-13.zip.partial", false},              // another program's
      {"Backup 2026-12-13.zip", false},                      // a finished archive
      {"Backup 2026-12.zip.stowline-7.partial", false},      // not the pattern
      {"Other 2026-12-13.zip.stowline-7.partial", false},
      {"Backup 2026-12-13.txt.stowline-7.partial", false},
      {".stowline-7.partial", false},
      {"x/Backup 2026-12-13.zip.stowline-7.partial", false},
  };
  for (const auto& c : cases) EXPECT_EQ(p.IsLeftover(c.name), c.leftover) << c.name;

  // Configuration names are cut to characters that are safe in any file name
  // and never act as wildcards; ";" in a pattern is no pattern separator.
  EXPECT_EQ(PartialArchiveName("/a/x?*; 1.slc", "p").suffix(), ".stowline-x1.partial");
  EXPECT_EQ(PartialArchiveName("/a/.slc", "p").suffix(), ".stowline-0.partial");
  PartialArchiveName semicolon("/a/3.slc", "a;b \\YYYY");
  EXPECT_TRUE(semicolon.IsLeftover("a;b 2026.zip.stowline-3.partial"));
  EXPECT_FALSE(semicolon.IsLeftover("b 2026.zip.stowline-3.partial"));
  EXPECT_FALSE(semicolon.IsLeftover("a.stowline-3.partial"));
}

}  // namespace
}  // namespace stowline
