/*
 * Drives the slctl command-line program end to end as a user would: each test builds an
 * EngineScratch with source files and installed configurations, runs slctl through SlCtlRun, and
 * checks the exit code, the printed output and what ends up on disk. The tests rely on a backup
 * succeeding before dates, contents, archives and restore can find anything. Locks, the
 * scheduler's named event and SIGINT are driven from the test process to reach the refusal, retry
 * and interruption paths. The last test calls SlCtl::ParseDate directly.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <thread>

#include "cli/SlCtl.h"
#include "cli/SlCtlTestSupport.h"
#include "platform/NamedEvent.h"
#include "platform/ProfileFile.h"
#include "platform/RunLock.h"

namespace stowline {
namespace {

using namespace stowline::testing;

TEST(SlCtlTest, BackupListDatesContentsAndRestoreAsAUserWould) {
  EngineScratch s;
  WriteFile(s.Source("letters/zoë.txt"), "Dear Zoë\n");
  WriteFile(s.Source("photos/a.raw"), std::string(100000, 'p'));
  fs::create_directories(s.Source("empty"));
  // The non-ASCII file name and the empty folder check that names and bare directories survive the
  // round trip.
  s.InstallConfig("1");

  auto backup = SlCtlRun("backup 1");
  EXPECT_EQ(backup.exitCode, 0) << backup.output;
  EXPECT_NE(backup.output.find("Overall status: Success"), std::string::npos);

  auto list = SlCtlRun("list");
  ASSERT_EQ(list.exitCode, 0);
  EXPECT_NE(list.output.find("Фотографии & Docs"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("Full"), std::string::npos);
  EXPECT_NE(list.output.find("Success"), std::string::npos);

  auto dates = SlCtlRun("dates 1");
  ASSERT_EQ(dates.exitCode, 0);
  // The first word of the dates output is the run's time in seconds; later steps reuse it as the
  // date argument.
  const std::string seconds = FirstWord(dates.output);
  ASSERT_FALSE(seconds.empty());
  EXPECT_NE(dates.output.find("Success"), std::string::npos);

  auto archives = SlCtlRun("archives 1");
  ASSERT_EQ(archives.exitCode, 0);
  EXPECT_NE(archives.output.find(".zip"), std::string::npos) << archives.output;

  // The local time form of the date works as well as the seconds.
  const std::string local = dates.output.substr(12, 19);
  // The substring skips the first 12 characters of the dates line and takes the 19 that follow,
  // the length of the date-and-time form that ParseDate accepts.
  auto contents = SlCtlRun("contents 1 " + Quote(local));
  ASSERT_EQ(contents.exitCode, 0) << contents.output;
  EXPECT_NE(contents.output.find("source/letters/zoë.txt"), std::string::npos) << contents.output;

  ScratchDir out("slctl");
  auto restore = SlCtlRun("restore 1 " + seconds + " " + Quote(out / "into"));
  EXPECT_EQ(restore.exitCode, 0) << restore.output;
  // Comparing whole trees also proves that no file was added or dropped.
  EXPECT_EQ(Tree(out / "into/source"), Tree(s.Source()));
  EXPECT_TRUE(fs::is_directory(out / "into/source/empty"));

  // Existing files: asked on standard input; "n" keeps, "y" replaces.
  WriteFile(out / "into/source/letters/zoë.txt", "mine");
  WriteFile(out / "into/source/photos/a.raw", "mine");
  // Answers are consumed in the order files are asked about: the letter is asked first and gets
  // "n", the photo gets "y".
  auto asked = SlCtlRun("restore 1 " + seconds + " " + Quote(out / "into") + " --overwrite=ask", "n\ny\n");
  EXPECT_EQ(asked.exitCode, 0) << asked.output;
  EXPECT_NE(asked.output.find("File exists: " + out / "into/source/letters/zoë.txt"), std::string::npos);
  EXPECT_EQ(ReadFile(out / "into/source/letters/zoë.txt"), "mine");
  EXPECT_EQ(ReadFile(out / "into/source/photos/a.raw"), std::string(100000, 'p'));
  // Without a terminal nothing is overwritten unless asked for.
  WriteFile(out / "into/source/photos/a.raw", "mine");
  // Without --overwrite and with piped input, the existing file is kept and the run still exits 0.
  EXPECT_EQ(SlCtlRun("restore 1 " + seconds + " " + Quote(out / "into")).exitCode, 0);
  EXPECT_EQ(ReadFile(out / "into/source/photos/a.raw"), "mine");
  EXPECT_EQ(SlCtlRun("restore 1 " + seconds + " " + Quote(out / "into") + " --overwrite=all").exitCode, 0);
  EXPECT_EQ(ReadFile(out / "into/source/photos/a.raw"), std::string(100000, 'p'));
  // Cancel restores nothing and fails.
  WriteFile(out / "into/source/photos/a.raw", "mine");
  // A single "c" answer cancels the whole restore: the photo keeps its local content and the exit
  // code is 1.
  auto cancelled = SlCtlRun("restore 1 " + seconds + " " + Quote(out / "into") + " --overwrite=ask", "c\n");
  EXPECT_EQ(cancelled.exitCode, 1);
  EXPECT_EQ(ReadFile(out / "into/source/photos/a.raw"), "mine");
}

TEST(SlCtlTest, RestoreFromOneArchiveLeavesTheConfigurationAlone) {
  EngineScratch s;
  WriteFile(s.Source("f.txt"), "from the archive");
  s.InstallConfig("2");
  ASSERT_EQ(SlCtlRun("backup 2").exitCode, 0);
  const std::string before = ReadFile(s.ConfigPath("2"));
  // The archive path comes straight from the target folder, so restore-archive is tested without
  // going through dates.
  const std::string archive = s.TargetFiles().at(0);

  ScratchDir out("slctl");
  auto restore = SlCtlRun("restore-archive 2 " + Quote(archive) + " " + Quote(out / "into"));
  EXPECT_EQ(restore.exitCode, 0) << restore.output;
  EXPECT_NE(restore.output.find("Files restored: 1"), std::string::npos) << restore.output;
  EXPECT_EQ(ReadFile(out / "into/source/f.txt"), "from the archive");
  EXPECT_EQ(ReadFile(s.ConfigPath("2")), before);
  // No leftover file with the temporary marker may remain in the application folder after the
  // restore.
  for (const auto& e : fs::directory_iterator(s.AppFolder()))
    EXPECT_EQ(e.path().filename().string().find("~temporary~"), std::string::npos) << e.path();
  // A relative archive path that climbs out of the folder must be refused.
  EXPECT_NE(SlCtlRun("restore-archive 2 ../x.zip " + Quote(out / "into")).exitCode, 0);
}

TEST(SlCtlTest, FailuresAndBadUsageGiveNonZeroExitCodes) {
  EngineScratch s;
  // The extra setting points the target at a folder that does not exist, so backup 3 fails at run
  // time rather than at parsing.
  s.InstallConfig("3", {{"1105", "/nonexistent"}});
  const struct {
    const char* args;
    int code;
  } cases[] = {
      {"backup 3", 1}, {"backup 9", 1},     {"backup x", 1}, {"", 2},
      {"frobnicate", 2}, {"dates", 2},      {"contents 3 yesterday", 2},
      {"restore 3 1 /tmp --overwrite=maybe", 2}, {"--help", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SlCtlRun(c.args).exitCode, c.code) << c.args;
  EXPECT_NE(SlCtlRun("backup 3").output.find("Failure - Target directory doesn't exist (/nonexistent)"),
            std::string::npos);
}

// The last line names the cause, and says so when the scheduler will try the
// run again: only while it runs, and not once it has retried three times.
TEST(SlCtlTest, TheLastLineSaysWhetherTheRunWillBeRetried) {
  EngineScratch s;
  s.InstallConfig("3", {{"1105", "/nonexistent"}});
  const std::string status = "Overall status: Failure - Target directory doesn't exist (/nonexistent)";
  const struct {
    bool schedulerRuns;
    const char* failuresBefore;
    bool retried;
  } cases[] = {{false, "0", false}, {true, "0", true}, {true, "2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.schedulerRuns ? "scheduler runs, " : "no scheduler, ") + c.failuresBefore);
    std::unique_ptr<NamedEvent> scheduler;
    if (c.schedulerRuns) {
      scheduler = NamedEvent::Create(kStopEventName, true);
      ASSERT_NE(scheduler, nullptr);
    }
    // FailureCount under LastRun is reset before every case, so the cases do not feed into each
    // other.
    ProfileFile::Write(s.ConfigPath("3"), "LastRun", "FailureCount", c.failuresBefore);
    auto run = SlCtlRun("backup 3");
    EXPECT_EQ(run.exitCode, 1);
    const std::string last = c.retried ? status + " - will be retried at the next check\n" : status + "\n";
    // Only the tail of the output is compared, so the retry note must be the very last line.
    ASSERT_GE(run.output.size(), last.size());
    EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last) << run.output;
  }
}

// A run that leaves a file out says so and fails: here a file whose name
// is longer than an archive can hold.
TEST(SlCtlTest, ABackupThatLeavesFilesOutFails) {
  EngineScratch s;
  WriteFile(s.Source("kept.txt"), "kept");
  const std::string chain = MakeFolderChain(s.Source("chain"), 330, 200);
  WriteLongFile(chain + "/left out.txt", "x");
  s.InstallConfig("5");
  auto backup = SlCtlRun("backup 5");
  // The deep chain is removed right after the run, before any check, so it does not outlive the
  // test.
  RemoveTree(s.Source("chain"));
  EXPECT_EQ(backup.exitCode, 1) << backup.output;
  EXPECT_NE(backup.output.find("Overall status: Failure - Files or folders left out: "), std::string::npos)
      << backup.output;
}

TEST(SlCtlTest, InterruptStopsABackupCleanly) {
  EngineScratch s;
  std::mt19937 random(3);
  // 48 MiB of seeded random bytes keep the backup running well past the 300 ms delay.
  std::string data(48 << 20, '\0');
  for (char& c : data) c = static_cast<char>(random());
  WriteFile(s.Source("big.bin"), data);
  s.InstallConfig("4");
  std::thread interrupter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // With -f, pkill matches the whole command line, so only the slctl process running "backup 4"
    // gets SIGINT.
    RunCommand("pkill -INT -f " + Quote(kSlCtl + " backup 4"));
  });
  auto run = SlCtlRun("backup 4");
  interrupter.join();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(s.LastResult("4"), "Failure - Backup was interrupted");
  // An interrupted run must leave no partial archive in the target.
  EXPECT_TRUE(s.TargetFiles().empty());
}

TEST(SlCtlTest, BackupAndRestoresOfARunningConfigurationAreRefused) {
  EngineScratch s;
  WriteFile(s.Source("f.txt"), "once");
  s.InstallConfig("5");
  s.InstallConfig("6");
  ASSERT_EQ(SlCtlRun("backup 5").exitCode, 0);
  const std::string seconds = FirstWord(SlCtlRun("dates 5").output);
  const std::string archive = s.TargetFiles().at(0);
  const std::string before = ReadFile(s.ConfigPath("5"));

  // As a run of 5 would hold it, in this process or any other.
  auto held = RunLock::TryAcquire(s.ConfigPath("5"));
  ASSERT_TRUE(held);
  ScratchDir out("slctl");
  for (const std::string& args : {std::string("backup 5"), "restore 5 " + seconds + " " + Quote(out / "into"),
                                  "restore-archive 5 " + Quote(archive) + " " + Quote(out / "into")}) {
    auto run = SlCtlRun(args);
    EXPECT_EQ(run.exitCode, 1) << args;
    EXPECT_NE(run.output.find("Backup is already running"), std::string::npos) << args << ": " << run.output;
  }
  // The refused runs must not touch the configuration, the restore folder or the target's archive
  // list.
  EXPECT_EQ(ReadFile(s.ConfigPath("5")), before);
  EXPECT_FALSE(fs::exists(out / "into"));
  EXPECT_EQ(s.TargetFiles(), std::vector<std::string>{archive});

  // Configuration 6 has its own lock, so it still backs up while 5 is held.
  auto other = SlCtlRun("backup 6");
  EXPECT_EQ(other.exitCode, 0) << "another configuration runs alongside: " << other.output;
}

TEST(SlCtlTest, ParsesBothDateForms) {
  EXPECT_EQ(SlCtl::ParseDate("1700000000"), 1700000000);
  EXPECT_EQ(SlCtl::ParseDate("-5"), -5);
  // Whole seconds, even negative ones, and a date with a time are accepted; a date alone, free
  // text and an empty string all give nullopt.
  EXPECT_TRUE(SlCtl::ParseDate("2023-11-14 22:13:20").has_value());
  EXPECT_FALSE(SlCtl::ParseDate("2023-11-14").has_value());
  EXPECT_FALSE(SlCtl::ParseDate("soon").has_value());
  EXPECT_FALSE(SlCtl::ParseDate("").has_value());
}

}  // namespace
}  // namespace stowline
