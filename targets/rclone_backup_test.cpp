// Backups, restores and checks through the engine to rclone remotes backed by
// real servers on loopback (rclone's local, SFTP, S3 and WebDAV backends),
// with the archives read back by rclone itself and checked by unzip and
// Python's zipfile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/ConfigFile.h"
#include "config/Scrambler.h"
#include "engine/ArchiveVerifier.h"
#include "engine/CZipper.h"
#include "engine/CZipperImplementation.h"
#include "engine/ZipWriter.h"
#include "targets/TargetFactory.h"
#include "tests/TestSupport.h"
#include "tests/rclone/RcloneTestRemote.h"

namespace stowline {
namespace {

using Kind = RcloneTestRemote::Kind;
using testing::CommandResult;
using testing::Quote;
using testing::RandomBytes;
using testing::RunCommand;

struct RunOutcome {
  std::string result;
  bool succeeded = false;
};

bool HasSuffix(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class RcloneBackupTest : public ::testing::TestWithParam<Kind> {
 protected:
  RcloneBackupTest() : xdg_("XDG_CONFIG_HOME", scratch_ / "config") {}

  void SetUp() override {
    const std::string why = RcloneTestRemote::Unavailable(GetParam());
    if (!why.empty()) GTEST_SKIP() << why;
    remote_ = std::make_unique<RcloneTestRemote>(GetParam());
    ASSERT_EQ(remote_->Start(), "");
    appFolder_ = ApplicationFolder(true);
    configuration_ = ConfigurationPath(appFolder_, "1");
    source_ = scratch_ / "source";
    testing::WriteFile(source_ + "/notes.txt", "first version of the notes\n");
    testing::WriteFile(source_ + "/Photos 2024/beach.raw", RandomBytes(300000, 1));
    testing::WriteFile(source_ + "/Photos 2024/Gr\xC3\xBC\xC3\x9F" "e.txt", "hello\n");
    std::filesystem::create_directories(source_ + "/empty folder");
  }

  void TearDown() override {
    ZipWriter::SetVolumeThresholdForTesting(0);
    CZipperImplementation::SetBlockReadHookForTesting(nullptr);
  }

  void WriteConfiguration(bool incremental) {
    BackupConfiguration c = BackupConfiguration::NewConfiguration(std::time(nullptr));
    c.number = 1;
    c.name = "rclone backup";
    c.full = incremental ? 0 : 1;
    c.incremental = incremental ? 1 : 0;
    c.pattern = "Backup \\YYYY\\MM\\DD\\hh\\mm\\ss";
    c.targetKind = kTargetRclone;
    c.targetDirectory = remote_->Location();
    c.selection = {{source_, 3}};
    ASSERT_TRUE(c.Save(configuration_, Scrambler::FromSettings(AppSettings(appFolder_))));
  }

  RunOutcome Backup() {
    std::atomic<bool> stop{false};
    RunControl control;
    control.stopEvent = &stop;
    CZipper(configuration_, &control).Backup();
    return {control.resultText, control.succeeded};
  }

  std::string ReadLog(bool restore = false) { return testing::ReadFile(LogPath(configuration_, restore)); }

  // Archive and volume names in the target; fails the test on any
  // temporary name.
  std::vector<std::string> FinalNames() {
    std::vector<std::string> names;
    for (const std::string& name : remote_->Names()) {
      EXPECT_TRUE(HasSuffix(name, ".zip") || name.find(".z0") != std::string::npos) << name;
      names.push_back(name);
    }
    return names;
  }

  // Copies `name` out of the remote with "rclone cat".
  std::string Fetch(const std::string& name) {
    const std::string local = scratch_ / ("fetched-" + std::to_string(++fetched_));
    CommandResult r = remote_->Rclone("cat -- " + Quote(remote_->Location() + "/" + name) + " > " + Quote(local));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return local;
  }

  // The files of `archive` (a joined one when it has volumes) as Python's
  // zipfile extracts them, compared with `tree`.
  void ExpectArchiveHolds(const std::string& archive, const std::string& tree) {
    CommandResult test = RunCommand("unzip -tq " + Quote(archive));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    const std::string out = scratch_ / ("unzipped-" + std::to_string(++fetched_));
    CommandResult unzip = RunCommand(
        "/usr/bin/python3 -c " +
        Quote("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n") + " " +
        Quote(archive) + " " + Quote(out));
    ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
    CommandResult diff = RunCommand("diff -r " + Quote(tree) + " " + Quote(out + "/source"));
    EXPECT_EQ(diff.exitCode, 0) << diff.output;
  }

  // The next run succeeds and leaves one whole archive, leftovers removed.
  void ExpectNextRunSucceeds() {
    RunOutcome next = Backup();
    ASSERT_TRUE(next.succeeded) << next.result << "\n" << ReadLog();
    std::vector<std::string> names = FinalNames();
    ASSERT_EQ(names.size(), 1u);
    ExpectArchiveHolds(Fetch(names[0]), source_);
  }

  // Waits until no rclone started for this remote runs any more (a killed
  // run's upload ends by itself once its input is gone).
  void WaitForRcloneToEnd() {
    const std::string marker = "RCLONE_CONFIG=" + remote_->ConfigPath();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      bool running = false;
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::error_code link;
        if (std::filesystem::read_symlink(entry.path() / "exe", link).filename() != "rclone") continue;
        std::string environment = testing::ReadFile(entry.path() / "environ");
        if (environment.find(marker) != std::string::npos) running = true;
      }
      if (!running || std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  testing::ScratchDir scratch_{"stowline-rclone-run"};
  testing::ScopedEnv xdg_;
  std::unique_ptr<RcloneTestRemote> remote_;
  std::string appFolder_, configuration_, source_;
  int fetched_ = 0;
};

// Full backup split into volumes, an incremental one, both read back with
// rclone and unzip; verify; a restore of the first date gives that day's
// files back.
TEST_P(RcloneBackupTest, BackupSetRoundTrip) {
  ZipWriter::SetVolumeThresholdForTesting(256 * 1024);
  testing::WriteFile(source_ + "/Photos 2024/film.raw", RandomBytes(1200000, 2));
  WriteConfiguration(true);
  RunOutcome first = Backup();
  ASSERT_TRUE(first.succeeded) << first.result << "\n" << ReadLog();
  std::vector<std::string> names = FinalNames();
  ASSERT_GE(names.size(), 3u) << "the full backup was not split into volumes";
  const std::string firstSource = scratch_ / "first source";
  ASSERT_EQ(RunCommand("cp -a " + Quote(source_) + " " + Quote(firstSource)).exitCode, 0);

  // The volumes (".z01" ...) and the final file join into one archive.
  const std::string volumes = scratch_ / "volumes";
  std::filesystem::create_directories(volumes);
  std::string archive;
  for (const std::string& name : names) {
    std::filesystem::rename(Fetch(name), volumes + "/" + name);
    if (HasSuffix(name, ".zip")) archive = name;
  }
  CommandResult join = RunCommand("cd " + Quote(volumes) + " && zip -q -s 0 " + Quote(archive) + " --out joined.zip");
  ASSERT_EQ(join.exitCode, 0) << join.output;
  ExpectArchiveHolds(volumes + "/joined.zip", source_);

  // A later second gives the next archive its own name.
  ZipWriter::SetVolumeThresholdForTesting(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  testing::WriteFile(source_ + "/notes.txt", "second version of the notes\n");
  testing::SetModificationTime(source_ + "/notes.txt", std::time(nullptr) + 60);
  RunOutcome second = Backup();
  ASSERT_TRUE(second.succeeded) << second.result << "\n" << ReadLog();
  std::vector<std::string> after = FinalNames();
  ASSERT_EQ(after.size(), names.size() + 1);
  std::string newest;
  for (const std::string& name : after) {
    if (HasSuffix(name, ".zip") && name != archive) newest = name;
  }
  CommandResult members = RunCommand("unzip -Z1 " + Quote(Fetch(newest)));
  EXPECT_EQ(members.output, "source/\nsource/notes.txt\n");

  std::vector<ArchiveCheck> checks;
  ArchiveVerifier verifier(configuration_);
  EXPECT_TRUE(verifier.Verify(std::nullopt, checks)) << verifier.FailureText();
  EXPECT_EQ(checks.size(), 2u);
  for (const ArchiveCheck& check : checks) EXPECT_TRUE(check.Intact()) << check.name;

  const Scrambler scrambler = Scrambler::FromSettings(AppSettings(appFolder_));
  BackupConfiguration c = BackupConfiguration::Load(configuration_, scrambler, BackupConfiguration::EngineDefaults());
  ASSERT_EQ(c.backupDates.size(), 2u);
  c.restoreTarget = scratch_ / "restored";
  c.restorePoint = std::to_string(c.backupDates.front().first);
  std::filesystem::create_directories(c.restoreTarget);
  ASSERT_TRUE(c.Save(configuration_, scrambler));
  FileMap files;
  CZipper(configuration_).ListBackupContents(files);
  ASSERT_FALSE(files.empty());
  RunControl control;
  CZipper(configuration_, &control).Restore(files);
  EXPECT_EQ(control.resultText, "Success") << ReadLog(true);
  CommandResult diff = RunCommand("diff -r " + Quote(firstSource) + " " + Quote(c.restoreTarget + "/source"));
  EXPECT_EQ(diff.exitCode, 0) << diff.output;
}

// A run killed while it uploads leaves nothing under a final name; the next
// run removes its leftover and succeeds.
TEST_P(RcloneBackupTest, KilledRunLeavesNoFinalName) {
  testing::WriteFile(source_ + "/big.bin", RandomBytes(3 * 1024 * 1024, 3));
  WriteConfiguration(false);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<int> blocks{0};
    CZipperImplementation::SetBlockReadHookForTesting([&blocks](const std::string&) {
      if (++blocks == 3) ::kill(::getpid(), SIGKILL);
    });
    Backup();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  WaitForRcloneToEnd();
  for (const std::string& name : remote_->Names()) EXPECT_FALSE(HasSuffix(name, ".zip")) << name;

  ExpectNextRunSucceeds();
}

// The server goes away during the upload: the run fails with a status the
// scheduler retries and rclone's reason in the log; the next run succeeds.
TEST_P(RcloneBackupTest, ServerStoppedMidUploadIsTransient) {
  if (GetParam() == Kind::kLocal) GTEST_SKIP() << "no server to stop";
  testing::WriteFile(source_ + "/big.bin", RandomBytes(3 * 1024 * 1024, 4));
  WriteConfiguration(false);
  std::atomic<int> blocks{0};
  CZipperImplementation::SetBlockReadHookForTesting([this, &blocks](const std::string&) {
    if (++blocks == 2) remote_->Kill();
  });
  RunOutcome run = Backup();
  CZipperImplementation::SetBlockReadHookForTesting(nullptr);
  EXPECT_FALSE(run.succeeded);
  EXPECT_TRUE(ConfigFile::IsTransientFailure(run.result)) << run.result << "\n" << ReadLog();
  const std::string log = ReadLog();
  EXPECT_NE(log.find("Overall status: " + run.result), std::string::npos) << log;

  ASSERT_EQ(remote_->Start(), "");
  for (const std::string& name : remote_->Names()) EXPECT_FALSE(HasSuffix(name, ".zip")) << name;
  ExpectNextRunSucceeds();
}

INSTANTIATE_TEST_SUITE_P(Backends, RcloneBackupTest,
                         ::testing::Values(Kind::kLocal, Kind::kSftp, Kind::kS3, Kind::kWebdav),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(RcloneTestRemote::Name(info.param));
                         });

}  // namespace
}  // namespace stowline
