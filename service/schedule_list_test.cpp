/*
 * Checks ScheduleList, which scans a folder of configuration files, keeps a record for each
 * validly numbered one after Build, and on EvaluateAll judges every record and hands the numbers
 * to start to the launcher it was built with. Every test gets its own temporary folder, writes
 * profiles with ProfileFile and takes its dates from the real clock through now_. EvaluateAll goes
 * back to the file before starting anything: a configuration removed since Build is skipped, and a
 * retry reads FailureCount afresh without writing it. A run that failed because its target disk
 * was away is started again once the disk recorded in the profile is back, even after its retries
 * are spent.
 */
#include "service/ScheduleList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/ProfileFile.h"
#include "service/LocalTime.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;

class ScheduleListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep the folders of concurrent test processes and of different
    // tests apart.
    dir_ = fs::temp_directory_path() /
           ("schedule-list-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name by an earlier run.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The tests build paths as folder_ plus a file name, the same folder string ScheduleList
    // receives.
    folder_ = dir_.string() + "/";
    // Real time, so every date the tests write is relative to it.
    now_ = static_cast<int64_t>(std::time(nullptr));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A daily configuration; `due` picks a start time in the past (due now,
  // never ran) or far ahead (not due).
  std::string Write(const std::string& name, bool due) {
    const std::string path = folder_ + name;
    EXPECT_TRUE(ProfileFile::Ensure(path));
    // Settings 1046 set to 1 makes the configuration daily.
    EXPECT_TRUE(ProfileFile::Write(path, "Settings", "1046", "1"));
    // 1081 is the start time: three days back means the daily moment has passed with no run since,
    // ten days ahead means not due yet.
    EXPECT_TRUE(ProfileFile::Write(path, "Settings", "1081",
                                   std::to_string(due ? now_ - 3 * 86400 : now_ + 10 * 86400)));
    return path;
  }

  // A configuration whose last run today failed with a retryable text.
  std::string WriteFailed(const std::string& name, int count) {
    const std::string path = Write(name, true);
    // The failed run ended a minute ago.
    EXPECT_TRUE(ProfileFile::Write(path, "LastRun", "Date", std::to_string(now_ - 60)));
    EXPECT_TRUE(ProfileFile::Write(path, "LastRun", "Result",
                                   "Failure - Couldn't establish connection (12029)"));
    EXPECT_TRUE(ProfileFile::Write(path, "LastRun", "FailureCount", std::to_string(count)));
    // The hour was this minute's, so the failed run counts as the last one.
    EXPECT_TRUE(ProfileFile::Write(path, "Settings", "1081", std::to_string(now_ - 86400 - 120)));
    return path;
  }

  // Each launch is recorded and reported as succeeded by returning true.
  ScheduleList List() {
    return ScheduleList(folder_, [this](int32_t n) {
      launched_.push_back(n);
      return true;
    });
  }

  fs::path dir_;
  std::string folder_;
  int64_t now_ = 0;
  std::vector<int32_t> launched_;
  // Local time of the process zone, passed to each evaluation.
  SystemLocalTime zone_;
};

TEST_F(ScheduleListTest, OnlyExactlyNumberedProfilesGiveRecords) {
  Write("1.slc", true);
  // Not due, yet still listed: a record is kept whatever its verdict.
  Write("20.slc", false);
  Write("0.slc", true);
  Write("~temporary~.slc", true);
  Write("012.slc", true);
  Write("3 copy.slc", true);
  Write("4.SLC", true);
  Write("-5.slc", true);
  Write("99999999999.slc", true);
  // Plain text is not a profile and a folder named like one is not a file, so both are left out.
  std::ofstream(dir_ / "6.slc") << "not a profile";
  fs::create_directories(dir_ / "7.slc");

  ScheduleList list = List();
  list.Build();
  std::vector<int32_t> numbers;
  for (const auto& r : list.records()) numbers.push_back(r.number);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 20}));

  // EvaluateAll returns true when it launched something; 20 is ten days early, so only 1 starts.
  EXPECT_TRUE(list.EvaluateAll(now_, zone_));
  EXPECT_EQ(launched_, (std::vector<int32_t>{1}));
  list.Clear();
  EXPECT_TRUE(list.records().empty());
}

// With an empty folder path Build finds nothing and no counter can be probed.
TEST_F(ScheduleListTest, NothingWithoutAFolder) {
  ScheduleList list("", [](int32_t) { return true; });
  list.Build();
  EXPECT_TRUE(list.records().empty());
  EXPECT_FALSE(list.ProbeFailureCount(1));
}

TEST_F(ScheduleListTest, AConfigurationRemovedSinceTheBuildIsSkipped) {
  const std::string path = Write("3.slc", true);
  ScheduleList list = List();
  list.Build();
  ASSERT_EQ(list.records().size(), 1u);
  fs::remove(path);
  // The record outlived its file; false because nothing was launched.
  EXPECT_FALSE(list.EvaluateAll(now_, zone_));
  EXPECT_TRUE(launched_.empty());
}

TEST_F(ScheduleListTest, RetryProbesTheCounterWithoutChangingIt) {
  const std::string path = WriteFailed("4.slc", 1);
  ScheduleList list = List();
  list.Build();
  ASSERT_EQ(list.records().size(), 1u);
  // A count of 1 is still below the 3 at which retries stop, so the verdict is a retry.
  ASSERT_EQ(EvaluateSchedule(list.records()[0], now_, zone_), Verdict::kRetry);
  EXPECT_TRUE(list.EvaluateAll(now_, zone_));
  EXPECT_EQ(launched_, (std::vector<int32_t>{4}));
  // The retry leaves FailureCount and every other key as they were.
  EXPECT_EQ(ProfileFile::Read(path, "LastRun", "FailureCount"), "1");
  EXPECT_EQ(ProfileFile::Read(path, "Settings", "1046"), "1");  // the rest is kept
}

TEST_F(ScheduleListTest, RetryReadsTheCounterAfresh) {
  const std::string path = WriteFailed("5.slc", 2);
  ScheduleList list = List();
  list.Build();
  // A run since the build brought the counter to 3.
  ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "FailureCount", "3"));
  // EvaluateAll goes by the file's 3, not the built record's 2, so no retry starts.
  EXPECT_FALSE(list.EvaluateAll(now_, zone_));
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(ProfileFile::Read(path, "LastRun", "FailureCount"), "3");
}

TEST_F(ScheduleListTest, ARunThatMissedItsDiskIsMadeUpWhenTheDiskIsBack) {
  // The disk of this folder's file system stands for one plugged in again;
  // one remembered elsewhere for one still away.
  const std::optional<FileSystemIdentity> here = IdentifyFileSystem(dir_.string());
  // Identity of the file system holding the scratch folder: its UUID, source, type and mount
  // point.
  ASSERT_TRUE(here);
  // The target-missing text, naming this folder as the target and ending with kDiskNotConnected.
  const std::string absent = "Failure - Target directory doesn't exist (" + dir_.string() + ": " + kDiskNotConnected + ")";
  const struct {
    const char* what;
    const char* result;
    bool back;
    bool launched;
  } cases[] = {
      {"the disk is back", absent.c_str(), true, true},
      {"the disk is still away", absent.c_str(), false, false},
      {"another failure", "Failure - Cannot backup more than 65000 files", true, false},
  };
  // Pre-increment numbers the cases 11, 12 and 13.
  int32_t number = 10;
  for (const auto& c : cases) {
    const std::string path = WriteFailed(std::to_string(++number) + ".slc", 3);
    ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "Result", c.result));
    // Settings 1105 and TargetDisk Path both name the folder; the other TargetDisk keys record the
    // disk it sat on.
    ASSERT_TRUE(ProfileFile::Write(path, "Settings", "1105", dir_.string()));
    ASSERT_TRUE(ProfileFile::Write(path, "TargetDisk", "Path", dir_.string()));
    // Back cases copy this folder's identity; the away case differs in UUID, source and mount
    // point but keeps the type, so the type alone cannot make it match.
    ASSERT_TRUE(ProfileFile::Write(path, "TargetDisk", "UUID", c.back ? here->uuid : "0000-away"));
    ASSERT_TRUE(ProfileFile::Write(path, "TargetDisk", "Source", c.back ? here->source : "/dev/away"));
    ASSERT_TRUE(ProfileFile::Write(path, "TargetDisk", "Type", here->type));
    ASSERT_TRUE(ProfileFile::Write(path, "TargetDisk", "MountPoint", c.back ? here->mountPoint : dir_.string() + "/mnt"));
  }
  ScheduleList list = List();
  list.Build();
  // The retries are spent: only the disk's return starts a run.
  for (const auto& r : list.records()) ASSERT_EQ(EvaluateSchedule(r, now_, zone_), Verdict::kNotDue);
  EXPECT_TRUE(list.EvaluateAll(now_, zone_));
  // 12 is the disk still away and 13 failed for another reason, so only 11 starts.
  EXPECT_EQ(launched_, (std::vector<int32_t>{11}));
  // Starting the make-up run leaves the counter untouched.
  EXPECT_EQ(ProfileFile::Read(folder_ + "11.slc", "LastRun", "FailureCount"), "3");

  // A run since the list was built that did not end the same way: no second start.
  launched_.clear();
  // The file now shows a later, successful run, and EvaluateAll reads it rather than the record
  // built earlier.
  ASSERT_TRUE(ProfileFile::Write(folder_ + "11.slc", "LastRun", "Date", std::to_string(now_)));
  ASSERT_TRUE(ProfileFile::Write(folder_ + "11.slc", "LastRun", "Result", "Success"));
  EXPECT_FALSE(list.EvaluateAll(now_, zone_));
  EXPECT_TRUE(launched_.empty());
}

// A retry for a file removed after Build starts nothing, and once the path holds plain text no
// counter is found and the text is left as written.
TEST_F(ScheduleListTest, RetryNeedsTheFileToStay) {
  const std::string path = WriteFailed("6.slc", 0);
  ScheduleList list = List();
  list.Build();
  fs::remove(path);
  EXPECT_FALSE(list.EvaluateAll(now_, zone_));
  EXPECT_TRUE(launched_.empty());
  EXPECT_FALSE(fs::exists(path)) << "the probe never creates the file";

  std::ofstream(path) << "not a profile any more";
  EXPECT_FALSE(list.ProbeFailureCount(6));
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "not a profile any more");
}

}  // namespace
}  // namespace stowline
