// The overall figures a run hands its caller: counts that only grow and end
// exactly at the totals, for a backup, a restore and a verification.
#include <gtest/gtest.h>

#include <thread>

#include "engine/ArchiveVerifier.h"
#include "engine/CZipper.h"
#include "engine/CZipperImplementation.h"
#include "engine/EngineTestSupport.h"

namespace stowline {
namespace {

using namespace stowline::testing;

// Every RunProgress a run delivered.
struct Listener {
  std::mutex mutex;
  std::atomic<bool> stop{false};
  RunControl control;
  std::vector<RunProgress> seen;

  Listener() {
    control.stopEvent = &stop;
    control.textMutex = &mutex;
    control.window = [this](int) { seen.push_back(control.progress); };
  }

  // Monotonic counts, totals that do not move once known, and a last
  // update at exactly the expected totals.
  void Check(const char* run, uint64_t files, uint64_t bytes) const {
    ASSERT_FALSE(seen.empty()) << run;
    for (size_t i = 1; i < seen.size(); ++i) {
      const RunProgress &a = seen[i - 1], &b = seen[i];
      EXPECT_LE(a.filesFound, b.filesFound) << run << " " << i;
      EXPECT_LE(a.filesDone, b.filesDone) << run << " " << i;
      EXPECT_LE(a.bytesDone, b.bytesDone) << run << " " << i;
      EXPECT_TRUE(!a.totalsKnown || b.totalsKnown) << run << " " << i;
      if (b.totalsKnown) {
        EXPECT_LE(b.filesDone, b.filesTotal) << run;
        EXPECT_LE(b.bytesDone, b.bytesTotal) << run;
      }
    }
    const RunProgress& last = seen.back();
    EXPECT_TRUE(last.totalsKnown) << run;
    EXPECT_EQ(last.filesTotal, files) << run;
    EXPECT_EQ(last.bytesTotal, bytes) << run;
    EXPECT_EQ(last.filesDone, files) << run;
    EXPECT_EQ(last.bytesDone, bytes) << run;
    EXPECT_EQ(last.Percent(), 100) << run;
    EXPECT_EQ(last.secondsLeft, 0) << run;
  }
};

TEST(ProgressTest, BackupRestoreAndVerifyCountUpToTheirTotals) {
  EngineScratch s;
  ScratchDir out("progress");
  constexpr int kFiles = 30;
  uint64_t bytes = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string content = RandomBytes(20000 + 1000 * i, i);
    WriteFile(s.Source("d" + std::to_string(i % 3) + "/f" + std::to_string(i)), content);
    bytes += content.size();
  }
  s.InstallConfig("1", {{"1057", "1"}});

  // Slow enough reads that the run spans a few seconds of updates.
  CZipperImplementation::SetBlockReadHookForTesting(
      [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(80)); });
  Listener backup;
  {
    CZipper engine(s.ConfigPath("1"), &backup.control);
    engine.Backup();
  }
  CZipperImplementation::SetBlockReadHookForTesting(nullptr);
  ASSERT_EQ(backup.control.resultText, "Success") << s.LogText("1");
  backup.Check("backup", kFiles, bytes);
  EXPECT_GT(backup.seen.size(), 3u);  // updates came while files were read
  EXPECT_EQ(backup.seen.front().totalsKnown, false);
  bool rated = false;
  for (const RunProgress& p : backup.seen) rated = rated || (p.bytesPerSecond > 0 && p.secondsLeft >= 0);
  EXPECT_TRUE(rated);

  const int64_t date = ConfigFile::ReadBackupDates(s.ConfigPath("1")).at(0).first;
  ProfileFile::Write(s.ConfigPath("1"), "Settings", "1181", std::to_string(date));
  ProfileFile::Write(s.ConfigPath("1"), "Settings", "1192", out / "into");
  FileMap files;
  {
    CZipper lister(s.ConfigPath("1"));
    lister.ListBackupContents(files);
  }
  Listener restore;
  {
    CZipper engine(s.ConfigPath("1"), &restore.control);
    engine.Restore(files);
  }
  ASSERT_EQ(restore.control.resultText, "Success") << s.LogText("1", true);
  restore.Check("restore", kFiles, bytes);

  Listener verify;
  ArchiveVerifier verifier(s.ConfigPath("1"), nullptr, &verify.control);
  std::vector<ArchiveCheck> checks;
  ASSERT_TRUE(verifier.Verify(std::nullopt, checks)) << verifier.FailureText();
  verify.Check("verify", kFiles, bytes);
}

}  // namespace
}  // namespace stowline
