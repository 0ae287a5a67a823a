// Which ended runs of the scheduler are told to the user, and with what text.
#include "service/FailureNotices.h"

#include <gtest/gtest.h>

#include "platform/ProfileFile.h"
#include "tests/TestSupport.h"

namespace stowline {
namespace {

using stowline::testing::ScratchDir;

constexpr int64_t kLaunch = 1'700'000'000;

struct ResultCase {
  const char* what;
  int64_t date;          // "LastRun" "Date"; 0 = none
  const char* result;    // "LastRun" "Result"
  int failureCount;
  bool incremental;
  bool told;
};

class FailureOfTest : public ::testing::TestWithParam<ResultCase> {
 protected:
  ScratchDir dir_{"failure-notices"};
};

TEST_P(FailureOfTest, TellsFinalFailuresOnly) {
  const ResultCase& c = GetParam();
  const std::string path = dir_ / "4.slc";
  ASSERT_TRUE(ProfileFile::Ensure(path));
  ASSERT_TRUE(ProfileFile::Write(path, "Settings", "1098", "Photos & mail"));
  if (c.incremental) {
    ASSERT_TRUE(ProfileFile::Write(path, "Settings", "1057", "1"));
  }
  if (c.date != 0) {
    ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "Date", std::to_string(c.date)));
  }
  ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "Result", c.result));
  ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "FailureCount", std::to_string(c.failureCount)));

  auto notice = FailureNotices::FailureOf(path, kLaunch);
  ASSERT_EQ(notice.has_value(), c.told) << c.what;
  if (!c.told) return;
  EXPECT_EQ(notice->summary, "Photos & mail");
  EXPECT_EQ(notice->body, std::string("Backup has failed with the following status:\n") + c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Results, FailureOfTest,
    ::testing::Values(
        ResultCase{"a failure", kLaunch + 2, "Failure - Cannot backup more than 65000 files", 0, false, true},
        ResultCase{"recorded in the launch second", kLaunch, "Failure - Unknown error", 0, false, true},
        ResultCase{"a stop", kLaunch + 2, "Failure - Backup was interrupted", 0, false, false},
        ResultCase{"a stop, other case", kLaunch + 2, "FAILURE - backup was interrupted", 0, false, false},
        ResultCase{"success", kLaunch + 2, "Success", 0, false, false},
        ResultCase{"nothing new", kLaunch + 2, "Success - No new files or folders to backup", 0, false, false},
        ResultCase{"an older run's failure", kLaunch - 1, "Failure - Unknown error", 0, false, false},
        ResultCase{"never ran", 0, "", 0, false, false},
        ResultCase{"retried at the next tick", kLaunch + 2, "Failure - Couldn't establish connection (12)", 1, false, false},
        ResultCase{"the last retry", kLaunch + 2, "Failure - Couldn't establish connection (12)", 3, false, true},
        ResultCase{"read failure, full backup: no retry", kLaunch + 2, "Failure - Couldn't read file (/a)", 1, false, true},
        ResultCase{"read failure, incremental: retried", kLaunch + 2, "Failure - Couldn't read file (/a)", 1, true, false},
        ResultCase{"a missing source: retried", kLaunch + 2, "Failure - Source directory doesn't exist (/a)", 1, false, false},
        ResultCase{"a missing source, the last retry", kLaunch + 2, "Failure - Source directory doesn't exist (/a)", 3, false, true},
        ResultCase{"another target disk: not retried", kLaunch + 2, "Failure - Target directory is on another disk (/m)", 0, false, true}));

TEST(FailureOf, AMissingFileTellsNothing) {
  ScratchDir dir("failure-notices");
  EXPECT_FALSE(FailureNotices::FailureOf(dir / "9.slc", kLaunch));
}

TEST(FailureOf, AStatusOfSeveralLinesKeepsThem) {
  ScratchDir dir("failure-notices");
  const std::string path = dir / "2.slc";
  ASSERT_TRUE(ProfileFile::Ensure(path));
  ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "Date", std::to_string(kLaunch)));
  // Stored with tabs for line breaks.
  ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "Result", "Failure - Unknown error\tsee the log"));
  auto notice = FailureNotices::FailureOf(path, kLaunch);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->summary, "Stowline") << "a configuration without a name";
  EXPECT_EQ(notice->body, "Backup has failed with the following status:\nFailure - Unknown error\nsee the log");
}

TEST(FailureOf, AnAbsentDiskIsSaidInPlainWords) {
  ScratchDir dir("failure-notices");
  const std::string path = dir / "3.slc";
  const std::string status = "Failure - Target directory doesn't exist (/mnt/usb: the backup disk is not connected)";
  ASSERT_TRUE(ProfileFile::Ensure(path));
  ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "Date", std::to_string(kLaunch)));
  ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "Result", status));
  ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "FailureCount", "1"));
  EXPECT_FALSE(FailureNotices::FailureOf(path, kLaunch)) << "retried at the next tick";
  ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "FailureCount", "3"));
  auto notice = FailureNotices::FailureOf(path, kLaunch);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->body,
            "The backup disk is not connected.\nBackup has failed with the following status:\n" + status);
}

class FailureNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n : {1, 2}) {
      const std::string path = dir_ / (std::to_string(n) + ".slc");
      ASSERT_TRUE(ProfileFile::Ensure(path));
      ASSERT_TRUE(ProfileFile::Write(path, "Settings", "1098", "Config " + std::to_string(n)));
      ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "Date", std::to_string(kLaunch)));
      ASSERT_TRUE(ProfileFile::Write(path, "LastRun", "Result", n == 1 ? "Failure - Unknown error" : "Success"));
    }
  }
  ScratchDir dir_{"failure-notices"};
  std::vector<FailureNotices::Notice> sent_;
  FailureNotices notices_{dir_.Path() + "/", [this](const FailureNotices::Notice& n) { sent_.push_back(n); }};
};

TEST_F(FailureNoticesTest, OnlyLaunchedArchiversAreToldOnce) {
  notices_.Launched(100, 1, kLaunch);
  notices_.Launched(101, 2, kLaunch);
  notices_.Ended({555, 101});
  EXPECT_TRUE(sent_.empty()) << "a stranger and a success";
  notices_.Ended({100, 100});
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].summary, "Config 1");
  notices_.Ended({100});
  EXPECT_EQ(sent_.size(), 1u) << "forgotten once told";
}

TEST_F(FailureNoticesTest, TheSettingTurnsThemOff) {
  struct Setting {
    const char* value;  // nullptr: no file
    bool on;
  };
  for (const Setting& s : {Setting{nullptr, true}, Setting{"1", true}, Setting{"0", false}, Setting{"", true}}) {
    if (s.value) {
      ASSERT_TRUE(ProfileFile::Ensure(dir_ / "Stowline.ini"));
      ASSERT_TRUE(ProfileFile::Write(dir_ / "Stowline.ini", "Notify", "OnFailure", s.value));
    }
    EXPECT_EQ(notices_.Enabled(), s.on) << (s.value ? s.value : "no file");
    sent_.clear();
    notices_.Launched(100, 1, kLaunch);
    notices_.Ended({100});
    EXPECT_EQ(sent_.size(), s.on ? 1u : 0u) << (s.value ? s.value : "no file");
  }
}

}  // namespace
}  // namespace stowline
