// Backup sets and keep rules on a folder target: the rhythm of full backups,
// pruning after each run, and restores that read one set only.
#include <gtest/gtest.h>

#include <set>

#include "engine/BackupSets.h"
#include "engine/RetentionTestSupport.h"

namespace stowline {
namespace {

using namespace stowline::testing;

const char* const kPattern = "Backup \\YYYY-\\MM-\\DD \\hh\\mm\\ss";

// Select keeps only names that parse through the pattern, so the invalid month and day, the
// lowercase prefix, the ".bak" and ".partial" suffixes, the unrelated file and the name with a
// five-digit time field are all dropped. The two real archives come back ordered by date: a before
// b, although b is listed first.
TEST(BackupSetsTest, OnlyTheConfigurationsOwnNamesAreArchives) {
  const ArchiveName names(kPattern);
  const std::string a = names.Format(DayTime(0)), b = names.Format(DayTime(1));
  // Strips the last four characters, the archive's extension, so b's split volumes can be named
  // from the same stem with ".z01" and ".z02".
  const std::string bStem = b.substr(0, b.size() - 4);
  std::vector<TargetArchive> archives = BackupSets::Select(
      {b, bStem + ".z01", bStem + ".z02", a, "Backup 2026-13-45 999999.zip", "backup" + a.substr(6),
       a + ".bak", a + ".stowline-3.partial", "notes.txt", "Backup 2026-01-01 10000.zip"},
      names);
  ASSERT_EQ(archives.size(), 2u);
  EXPECT_EQ(archives[0].name, a);
  EXPECT_EQ(archives[0].date, DayTime(0));
  EXPECT_TRUE(archives[0].volumes.empty());
  EXPECT_EQ(archives[1].name, b);
  // Volumes attach to the archive that shares their stem, in listing order; a has none.
  EXPECT_EQ(archives[1].volumes, (std::vector<std::string>{bStem + ".z01", bStem + ".z02"}));

  // A volume counts as an orphan only when its own archive is absent from the listing. b's ".z01"
  // has its archive, so the only orphan is the volume of the day-2 archive, reported with the date
  // parsed from its name.
  const std::string gone = names.Format(DayTime(2));
  auto orphans = BackupSets::OrphanVolumes({a, bStem + ".z01", b, gone.substr(0, gone.size() - 4) + ".z01"}, names);
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(orphans[0].first, DayTime(2));
}

// Removable counts whole sets, not archives; a set is a full archive and the incrementals after
// it. Tracing "a set exactly D days old goes" with now at day 9: the sets span days 0-2, 3-5 and
// 6-8, and the middle set's newest archive (day 5) is exactly 4 days old, so it goes as well as
// the first, giving 2. With 5 days instead, day 5 is young enough and only one set goes.
TEST(BackupSetsTest, KeepRulesKeepTheNewestSets) {
  // Full archives are marked F, incrementals i; one archive a day.
  struct Case {
    const char* name;
    std::string kinds;
    // The first field is the number of newest sets kept, the second the age in days; 0 in both
    // keeps everything ("keep all").
    KeepRules rules;
    int nowDay;
    size_t removable;
  };
  const Case cases[] = {
      {"keep all", "FiiFiiFii", {0, 0}, 9, 0},
      {"keep two sets", "FiiFiiFii", {2, 0}, 9, 1},
      {"keep one set", "FiiFiiFii", {1, 0}, 9, 2},
      {"more sets kept than there are", "FiiFii", {5, 0}, 6, 0},
      {"newest set always kept", "FiiFii", {0, 1}, 100, 1},
      {"days keep a set with a young archive", "FiiFiiFii", {0, 5}, 9, 1},
      {"either rule keeps", "FiiFiiFii", {1, 5}, 9, 1},
      {"a set exactly D days old goes", "FiiFiiFii", {0, 4}, 9, 2},
      {"count keeps more than days", "FiiFiiFii", {3, 1}, 9, 0},
      {"incrementals before the first full are a set", "iiFiFi", {1, 0}, 6, 2},
      {"only incrementals", "iiii", {1, 0}, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TargetArchive> archives;
    for (size_t i = 0; i < c.kinds.size(); ++i)
      archives.push_back({"a" + std::to_string(i), DayTime(static_cast<int>(i)), {}, c.kinds[i] == 'F'});
    auto sets = BackupSets::Group(archives);
    EXPECT_EQ(BackupSets::Removable(sets, archives, c.rules, DayTime(c.nowDay)), c.removable);
  }
}

// Each test runs configuration 1 with the archive name pattern among its settings. clock_ is given
// the address of now_, which RunDays and the tests advance. lookAlikes_ holds foreign files placed
// in the target.
class RetentionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = s.InstallConfig("1", {{"1053", "0"}, {"1057", "1"}, {"1035", kPattern}});
  }

  std::vector<std::string> TargetArchives() {
    std::vector<std::string> names = s.TargetFiles();
    // Drops the foreign files so comparisons see only the engine's own archives.
    std::erase_if(names, [this](const std::string& n) { return lookAlikes_.count(n) > 0; });
    return names;
  }

  // True when the archive's zip comment, printed by "unzip -z", contains the text "1057=0".
  bool IsFull(int day) {
    CommandResult r = RunCommand("unzip -z " + Quote(s.Target(ArchiveName(kPattern).Format(DayTime(day)))));
    return r.output.find("1057=0") != std::string::npos;
  }

  // Inclusive range, in the same DayTime form as RecordedDates returns.
  std::vector<int64_t> Days(int first, int last) {
    std::vector<int64_t> out;
    for (int d = first; d <= last; ++d) out.push_back(DayTime(d));
    return out;
  }

  EngineScratch s;
  ScratchDir out{"retention"};
  std::string path_;
  int64_t now_ = 0;
  ScopedClock clock_{&now_};
  std::set<std::string> lookAlikes_;
};

// With a full backup every 30 days and three sets kept, sets begin on days 0, 30, …, 360. After
// day 364 the newest three are 300-329, 330-359 and 360-364, so exactly the archives of days 300
// to 364 remain.
TEST_F(RetentionTest, AYearOfDailyRunsLeavesTheNewestThreeSets) {
  SetRetention(path_, 30, 3, 0);
  const std::string first = ArchiveName(kPattern).Format(DayTime(0));
  lookAlikes_ = {first + ".bak", "backup" + first.substr(6), "Backup 2026-13-45 999999.zip", "notes.txt",
                 first + ".stowline-9.partial"};
  for (const std::string& name : lookAlikes_) WriteFile(s.Target(name), "somebody else's\n");

  std::map<int64_t, SourceTree> trees = RunDays(path_, s.Source(), &now_, 0, 364, 30);

  EXPECT_EQ(TargetArchives(), ArchiveNames(kPattern, 300, 364));
  for (const std::string& name : lookAlikes_) EXPECT_EQ(ReadFile(s.Target(name)), "somebody else's\n") << name;
  EXPECT_EQ(RecordedDates(path_), Days(300, 364));
  // Day 330 is exactly thirty days after day 300: a new set.
  EXPECT_TRUE(IsFull(300));
  EXPECT_FALSE(IsFull(329));
  EXPECT_TRUE(IsFull(330));
  EXPECT_FALSE(IsFull(331));
  // Day 360 began the fourth set; the set of days 270 to 299 went.
  const std::string log = s.LogText("1");
  EXPECT_NE(log.find("Archives removed: 0\n"), std::string::npos) << log;

  // Each kept day must restore to the tree RunDays captured for that day; restores use one set
  // only, so this also checks each set is complete.
  for (int day = 300; day <= 364; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    const std::string into = out / ("day" + std::to_string(day));
    ASSERT_EQ(RestoreAt(path_, DayTime(day), into), "Success") << s.LogText("1", true);
    EXPECT_EQ(RegularFiles(into + "/source"), trees[DayTime(day)]);
  }
}

// Two sets are kept: days 0-59 fill two, and day 60 begins a third. Only that run prunes, removing
// the 30 archives of days 0 to 29 and logging each name and the count.
TEST_F(RetentionTest, TheRunThatBeginsASetRemovesTheOldestAndSaysSo) {
  SetRetention(path_, 30, 2, 0);
  RunDays(path_, s.Source(), &now_, 0, 59, 30);
  EXPECT_EQ(TargetArchives(), ArchiveNames(kPattern, 0, 59));
  RunDays(path_, s.Source(), &now_, 60, 60, 30);
  EXPECT_EQ(TargetArchives(), ArchiveNames(kPattern, 30, 60));
  const std::string log = s.LogText("1");
  EXPECT_NE(log.find("Archives removed: 30\n"), std::string::npos) << log;
  for (const std::string& name : ArchiveNames(kPattern, 0, 29))
    EXPECT_NE(log.find("Removed old archive: " + name + "\n"), std::string::npos) << name;
  EXPECT_EQ(s.LastResult("1"), "Success");
}

TEST_F(RetentionTest, AKillBetweenRemovalAndTheDatesRewriteIsFinishedByTheNextRun) {
  SetRetention(path_, 30, 2, 0);
  std::map<int64_t, SourceTree> trees = RunDays(path_, s.Source(), &now_, 0, 59, 30);
  // The killed run does not go through RunDays, so day 60's source change and its expected tree
  // are made by hand.
  ChangeSource(s.Source(), 60, 30);
  trees[DayTime(60)] = RegularFiles(s.Source());
  ASSERT_TRUE(BackupKilledWhilePruning(path_, &now_, DayTime(60)));

  // The old set's archives are gone, its dates still listed; every kept
  // date restores.
  EXPECT_EQ(TargetArchives(), ArchiveNames(kPattern, 30, 60));
  // The removed archives' dates, days 0 to 29, are still recorded right after the kill.
  EXPECT_EQ(RecordedDates(path_), Days(0, 60));
  for (int day : {30, 45, 59, 60}) {
    SCOPED_TRACE("day " + std::to_string(day));
    const std::string into = out / ("day" + std::to_string(day));
    ASSERT_EQ(RestoreAt(path_, DayTime(day), into), "Success") << s.LogText("1", true);
    EXPECT_EQ(RegularFiles(into + "/source"), trees[DayTime(day)]);
  }

  // The next ordinary run drops the stale dates along with doing its own backup.
  RunDays(path_, s.Source(), &now_, 61, 61, 30);
  EXPECT_EQ(RecordedDates(path_), Days(30, 61));
  EXPECT_EQ(TargetArchives(), ArchiveNames(kPattern, 30, 61));
}

// Pruning is asked for with the rule tightened afterwards. The first Prune argument makes it a dry
// run, which reports the same list as the real one but changes neither files nor dates.
TEST_F(RetentionTest, PruneOnRequestAndItsDryRun) {
  SetRetention(path_, 30, 0, 0);
  RunDays(path_, s.Source(), &now_, 0, 59, 30);
  SetRetention(path_, 30, 1, 0);
  // One hour into day 59, after the last archive.
  now_ = DayTime(59) + 3600;

  PruneReport dry;
  CZipper(path_).Prune(true, dry);
  EXPECT_EQ(dry.failure, "");
  std::vector<std::string> removed = dry.removed;
  // Sorted because the order of removal is not part of what is checked.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, ArchiveNames(kPattern, 0, 29));
  EXPECT_EQ(TargetArchives(), ArchiveNames(kPattern, 0, 59));
  EXPECT_EQ(RecordedDates(path_), Days(0, 59));

  PruneReport done;
  CZipper(path_).Prune(false, done);
  removed = done.removed;
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, ArchiveNames(kPattern, 0, 29));
  EXPECT_TRUE(done.failed.empty());
  EXPECT_EQ(TargetArchives(), ArchiveNames(kPattern, 30, 59));
  EXPECT_EQ(RecordedDates(path_), Days(30, 59));
}

// An archive that cannot be removed (a mount point answers EBUSY) keeps the
// run's "Success", is named in a warning, keeps its dates, and goes after
// the next run once it can.
TEST_F(RetentionTest, AnArchiveThatCannotBeRemovedIsNamedAndTriedAgain) {
  // One set is kept: days 0-29 form it and day 30 begins the next, so the day-30 run prunes days 0
  // to 29.
  SetRetention(path_, 30, 1, 0);
  RunDays(path_, s.Source(), &now_, 0, 29, 30);
  const std::string held = ArchiveName(kPattern).Format(DayTime(0));
  // The bind mount places this file over the day-0 archive, so removing the archive fails.
  WriteFile(out / "stand-in", "x");
  if (RunCommand("mount --bind " + Quote(out / "stand-in") + " " + Quote(s.Target(held))).exitCode != 0)
    GTEST_SKIP() << "needs root to hold a file with a bind mount";
  RunDays(path_, s.Source(), &now_, 30, 30, 30);
  const std::string log = s.LogText("1");
  EXPECT_EQ(s.LastResult("1"), "Success");
  EXPECT_NE(log.find("Warning - Couldn't remove old archive (" + held + "), tried again after the next run"),
            std::string::npos)
      << log;
  // The newer archives of its set went first; the held one's date stays.
  std::vector<std::string> left = ArchiveNames(kPattern, 0, 0);
  left.push_back(ArchiveNames(kPattern, 30, 30)[0]);
  EXPECT_EQ(TargetArchives(), left);
  std::vector<int64_t> expected = Days(0, 0);
  expected.push_back(DayTime(30));
  EXPECT_EQ(RecordedDates(path_), expected);

  // Once the mount is gone, the day-31 run removes the day-0 archive and its date.
  ASSERT_EQ(RunCommand("umount " + Quote(s.Target(held))).exitCode, 0);
  RunDays(path_, s.Source(), &now_, 31, 31, 30);
  EXPECT_EQ(TargetArchives(), ArchiveNames(kPattern, 30, 31));
  EXPECT_EQ(RecordedDates(path_), Days(30, 31));
}

}  // namespace
}  // namespace stowline
