/*
 * Checks the file filter rules that decide which entries a backup takes: shell-style name
 * patterns, strict size limits, date and age limits measured from the run's start time, and
 * attribute tri-states. Each test builds a `BackupConfiguration`, wraps it in a `FileFilter` and
 * asks about one synthetic `FileEntry`.
 */
#include "engine/FileFilter.h"

#include <gtest/gtest.h>

#include "config/BackupConfiguration.h"
#include "fsenum/PathMatch.h"

namespace stowline {
namespace {

// All three times get the same value, so the date cases hold whichever time the filter reads;
// attributes default to archive only.
FileEntry File(uint64_t size, int64_t written = 0, uint32_t attributes = kAttrArchive) {
  FileEntry e;
  e.name = "f";
  e.size = size;
  e.lastWriteTime = e.creationTime = e.lastAccessTime = written;
  e.attributes = attributes;
  return e;
}

// In the cases, ASCII letters match regardless of case but non-ASCII ones do not (ü against Ü),
// spaces after a semicolon are ignored, "?" takes exactly one character, and an empty pattern list
// matches nothing.
TEST(PathMatchTest, MatchesLikeTheShell) {
  const struct {
    const char* name;
    const char* patterns;
    bool match;
  } cases[] = {
      {"report.doc", "*.doc;*.txt", true}, {"notes.TXT", "*.doc; *.txt", true},
      {"image.png", "*.doc;*.txt", false}, {"~report.doc", "~*", true},
      {"noext", "*.*", true},              {"a.b.c", "*.c", true},
      {"abc", "a?c", true},                {"ac", "a?c", false},
      {"Über.txt", "ü*", false},           {"Über.txt", "Ü*", true},
      {"x", "", false},                    {"aXbXc", "a*b*c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(PathMatchSpec(c.name, c.patterns), c.match) << c.name << " " << c.patterns;
}

TEST(FileFilterTest, NamePatterns) {
  BackupConfiguration c;
  c.includePatterns = "*.doc;*.txt";
  c.excludePatterns = "~*";
  FileFilter f(c);
  EXPECT_TRUE(f.MatchesNameFilter("report.doc"));
  EXPECT_FALSE(f.MatchesNameFilter("~report.doc"));
  EXPECT_FALSE(f.MatchesNameFilter("image.png"));
  // "~report.doc" matches the include pattern "*.doc", so its failure shows that an exclude wins;
  // a default configuration lets every name through.
  EXPECT_TRUE(FileFilter(BackupConfiguration()).MatchesNameFilter("anything"));
}

// The cases show the limit is value × 1024^unit and the comparison strict: with value 1 and unit
// 1, more-than passes 1025 and rejects 1024, and less-than passes 1023 and rejects 1024.
TEST(FileFilterTest, SizeLimitsAreStrict) {
  const struct {
    bool more;
    int64_t value, unit;
    uint64_t size;
    bool pass;
  } cases[] = {
      {true, 1, 1, 1025, true},  {true, 1, 1, 1024, false}, {false, 1, 1, 1023, true},
      {false, 1, 1, 1024, false}, {true, 1, 2, 1048577, true}, {true, 0, 0, 0, false},
      {false, 1, 3, (1ULL << 30) - 1, true},
  };
  for (const auto& c : cases) {
    BackupConfiguration config;
    (c.more ? config.moreThan : config.lessThan) = 1;
    (c.more ? config.moreSize : config.lessSize) = c.value;
    config.sizeUnit = c.unit;
    // The second argument is the run's start time; the size cases do not depend on it.
    EXPECT_EQ(FileFilter(config).MatchesFilters(File(c.size), 1000), c.pass)
        << (c.more ? "more " : "less ") << c.value << "<<" << c.unit << " size " << c.size;
  }
  // Folders are never measured.
  BackupConfiguration config;
  config.moreThan = 1;
  config.moreSize = 5;
  // A size of 0 would fail a more-than-5 limit if it were measured.
  EXPECT_TRUE(FileFilter(config).MatchesFilters(File(0, 0, kAttrDirectory), 1000));
}

TEST(FileFilterTest, DatesAndAges) {
  const int64_t start = 1'700'000'000;  // file times in 1970 would be clamped
  const int64_t day = 86400;
  struct Case {
    const char* what;
    void (*setup)(BackupConfiguration&, int64_t start);
    int64_t written;
    bool pass;
  };
  // Ages count whole units, rounded down, and compare inclusively. With unit 4, eight days is one
  // unit, so newer-than-1 passes; fourteen days is two, so it fails. A file dated after the start
  // fails older-than.
  const Case cases[] = {
      {"after: equal passes", [](BackupConfiguration& c, int64_t start) { c.after = 1; c.afterDate = start - 500; }, start - 500, true},
      {"after: earlier fails", [](BackupConfiguration& c, int64_t start) { c.after = 1; c.afterDate = start - 500; }, start - 501, false},
      {"before: later fails", [](BackupConfiguration& c, int64_t start) { c.before = 1; c.beforeDate = start - 500; }, start - 499, false},
      {"older 0 at start passes", [](BackupConfiguration& c, int64_t start) { c.olderThan = 1; }, start, true},
      {"newer 0 at start passes", [](BackupConfiguration& c, int64_t start) { c.newerThan = 1; }, start, true},
      {"older 2 days, 1 day old", [](BackupConfiguration& c, int64_t start) { c.olderThan = 1; c.olderCount = 2; }, start - day, false},
      {"older 2 days, 2 days old", [](BackupConfiguration& c, int64_t start) { c.olderThan = 1; c.olderCount = 2; }, start - 2 * day, true},
      {"older: future fails", [](BackupConfiguration& c, int64_t start) { c.olderThan = 1; }, start + 1, false},
      {"newer 1 week, 8 days old", [](BackupConfiguration& c, int64_t start) { c.newerThan = 1; c.newerCount = 1; c.ageUnit = 4; }, start - 8 * day, true},
      {"newer 1 week, 14 days old", [](BackupConfiguration& c, int64_t start) { c.newerThan = 1; c.newerCount = 1; c.ageUnit = 4; }, start - 14 * day, false},
      {"bad unit: every age is 0", [](BackupConfiguration& c, int64_t start) { c.newerThan = 1; c.ageUnit = 9; }, start - 900 * day, true},
  };
  for (const Case& c : cases) {
    BackupConfiguration config;
    config.dateLastWrite = 1;
    c.setup(config, start);
    EXPECT_EQ(FileFilter(config).MatchesFilters(File(10, c.written), start), c.pass) << c.what;
  }
}

// A setting of 2 ignores the attribute, 1 requires it and 0 forbids it. Hidden set to 1 rejects a
// file that is only archive, and read-only set to 0 rejects a read-only file.
TEST(FileFilterTest, AttributeTriStates) {
  const struct {
    int64_t hidden, readOnly;
    uint32_t attributes;
    bool pass;
  } cases[] = {
      {2, 2, kAttrHidden | kAttrReadOnly, true}, {1, 2, kAttrArchive, false},
      {1, 2, kAttrHidden, true},                 {0, 2, kAttrHidden, false},
      {2, 0, kAttrReadOnly, false},              {2, 1, kAttrReadOnly | kAttrArchive, true},
  };
  for (const auto& c : cases) {
    BackupConfiguration config;
    config.attrHidden = c.hidden;
    config.attrReadOnly = c.readOnly;
    EXPECT_EQ(FileFilter(config).MatchesFilters(File(1, 0, c.attributes), 100), c.pass);
  }
}

}  // namespace
}  // namespace stowline
