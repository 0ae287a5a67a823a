// One run per configuration: a backup or restore of a configuration whose run
// lock is held ends at once, records nothing and says so.
#include <gtest/gtest.h>

#include "engine/CZipper.h"
#include "engine/EngineTestSupport.h"
#include "platform/RunLock.h"

namespace stowline {
namespace {

using namespace stowline::testing;

// Everything a run may write: configuration, both logs, target and restore folder.
struct Footprint {
  std::string config, log, restoreLog;
  std::vector<std::string> targetFiles;
  bool restoreFolder = false;
  bool operator==(const Footprint&) const = default;
};

class RunExclusionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(s.Source("a.txt"), "alpha\n");
    WriteFile(s.Source("sub/b.bin"), RandomBytes(50000, 3));
    s.InstallConfig("7");
    CZipper first(s.ConfigPath("7"));
    first.Backup();
    ASSERT_EQ(s.LastResult("7"), "Success");
    auto dates = ConfigFile::ReadBackupDates(s.ConfigPath("7"));
    ASSERT_EQ(dates.size(), 1u);
    ProfileFile::Write(s.ConfigPath("7"), "Settings", "1181", std::to_string(dates[0].first));
    ProfileFile::Write(s.ConfigPath("7"), "Settings", "1192", restored.Path() + "/into");
  }

  Footprint Snapshot() const {
    return {ReadFile(s.ConfigPath("7")), s.LogText("7"), s.LogText("7", true), s.TargetFiles(),
            fs::exists(restored.Path() + "/into")};
  }

  // The members to restore. Listing is no run: it takes no lock, and it
  // writes the restore log of its own.
  FileMap List() {
    FileMap files;
    CZipper lister(s.ConfigPath("7"));
    lister.ListBackupContents(files);
    return files;
  }

  // Runs a backup, or a restore of `files`, of configuration 7; the result
  // it handed back.
  RunControl Run(bool restore, FileMap files) {
    RunControl control;
    CZipper engine(s.ConfigPath("7"), &control);
    if (restore) engine.Restore(files);
    else engine.Backup();
    EXPECT_EQ(engine.FailureText(), control.succeeded ? "" : control.resultText);
    return control;
  }

  EngineScratch s;
  ScratchDir restored{"restored"};
};

TEST_F(RunExclusionTest, BackupAndRestoreAreRefusedWhileTheLockIsHeldAndRunAfterwards) {
  for (bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "backup");
    const FileMap files = restore ? List() : FileMap();
    {
      RunLock::Status status;
      auto held = RunLock::TryAcquire(s.ConfigPath("7"), &status);
      ASSERT_EQ(status, RunLock::Status::kAcquired);
      const Footprint before = Snapshot();
      RunControl refused = Run(restore, files);
      EXPECT_EQ(refused.resultText, "Backup is already running");
      EXPECT_FALSE(refused.succeeded);
      EXPECT_TRUE(Snapshot() == before) << "a refused run wrote something";
    }
    RunControl ran = Run(restore, files);
    EXPECT_TRUE(ran.succeeded) << ran.resultText;
    EXPECT_EQ(ran.resultText, "Success");
  }
  EXPECT_EQ(ReadFile(restored.Path() + "/into/source/a.txt"), "alpha\n");
  EXPECT_EQ(s.LastResult("7"), "Success");
}

TEST_F(RunExclusionTest, ARunHoldsTheLockUntilTheEngineIsDestroyedAndOnlyForItsConfiguration) {
  s.InstallConfig("8");
  {
    CZipper engine(s.ConfigPath("7"));
    EXPECT_FALSE(RunLock::IsHeld(s.ConfigPath("7")));
    engine.Backup();
    EXPECT_TRUE(RunLock::IsHeld(s.ConfigPath("7")));
    EXPECT_FALSE(RunLock::IsHeld(s.ConfigPath("8")));
    // The object's own next operation keeps its lock rather than refusing itself.
    engine.Backup();
    EXPECT_NE(engine.FailureText(), "Backup is already running");
    RunControl other;
    CZipper eight(s.ConfigPath("8"), &other);
    eight.Backup();
    EXPECT_TRUE(other.succeeded) << other.resultText;
  }
  EXPECT_FALSE(RunLock::IsHeld(s.ConfigPath("7")));
  EXPECT_FALSE(RunLock::IsHeld(s.ConfigPath("8")));
}

}  // namespace
}  // namespace stowline
