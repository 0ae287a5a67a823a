// The rclone target's pieces (error lines, failure texts, paths, listings)
// and the failures users meet, run through the engine against rclone's
// local backend and remotes that cannot answer.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/ConfigFile.h"
#include "config/Scrambler.h"
#include "engine/CZipper.h"
#include "engine/CZipperImplementation.h"
#include "targets/RcloneFailure.h"
#include "targets/RcloneFileFunctions.h"
#include "targets/RcloneProbe.h"
#include "targets/RcloneRemote.h"
#include "targets/TargetFactory.h"
#include "targets/TransferState.h"
#include "tests/TestSupport.h"

namespace stowline {
namespace {

using testing::RandomBytes;

// RcloneErrorLine keeps the last non-empty line of rclone's output, with any leading time stamp
// removed and trailing CR and blank lines dropped; empty input gives an empty line.
TEST(RcloneErrorLineTest, PicksRclonesSummaryWithoutTimeStamp) {
  struct Case {
    const char* text;
    const char* line;
  };
  // In the third case the final line wins even though an earlier line gives the cause, and its
  // "ERROR :" prefix stays.
  const Case cases[] = {
      {"2026/12/13 18:54:03 ERROR : : error listing: directory not found\n"
       "2026/12/13 18:54:03 Failed to lsjson with 2 errors: last error was: directory not found\n",
       "Failed to lsjson with 2 errors: last error was: directory not found"},
      {"2026/12/13 18:54:04 Failed to create file system for \"nope:x\": didn't find section in config file\n",
       "Failed to create file system for \"nope:x\": didn't find section in config file"},
      {"2026/12/13 18:54:04 ERROR : file.zip: Failed to copy: 507 Insufficient Storage\n"
       "2026/12/13 18:54:04 ERROR : Attempt 1/1 failed\n",
       "ERROR : Attempt 1/1 failed"},
      {"plain words\r\n\n", "plain words"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RcloneErrorLine(c.text), c.line) << c.text;
}

// Each case checks the failure kind from exit code and line, then the upload-phase text, which
// always starts with "Failure - " and contains rclone's line, and whether that text counts as
// transient.
TEST(RcloneFailureTest, KindsAndTexts) {
  struct Case {
    int exitCode;
    const char* line;
    RcloneFailureKind kind;
    bool transient;  // during an upload
  };
  // As these cases show, exit code 7 with a token message counts as authentication, and exit code
  // 5 counts as network even when the text is vague.
  const Case cases[] = {
      {1, "Failed to create file system for \"x:\": didn't find section in config file",
       RcloneFailureKind::kNotConfigured, false},
      {1, "Failed to load config file: unable to decrypt configuration and not allowed to ask for password",
       RcloneFailureKind::kConfigLocked, false},
      {1, "Failed to create file system: couldn't connect SSH: ssh: handshake failed: ssh: unable to authenticate",
       RcloneFailureKind::kAuthentication, false},
      {7, "Failed to lsjson: couldn't fetch token - maybe it has expired? - refresh with \"rclone config reconnect\": oauth2: \"invalid_grant\"",
       RcloneFailureKind::kAuthentication, false},
      {1, "Failed to rcat: write /mnt/x/a.zip: no space left on device", RcloneFailureKind::kFull, false},
      {1, "Failed to rcat: QuotaExceeded: quota exceeded", RcloneFailureKind::kFull, false},
      {1, "Failed to rcat: dial tcp 127.0.0.1:1: connect: connection refused", RcloneFailureKind::kNetwork, true},
      {5, "Failed to rcat: something passing", RcloneFailureKind::kNetwork, true},
      {3, "Failed to lsjson: directory not found", RcloneFailureKind::kMissing, true},
      {2, "Failed to rcat: odd", RcloneFailureKind::kOther, true},
  };
  // A full remote and configuration problems are not transient, while network, missing-folder and
  // other failures during an upload are retried.
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyRcloneFailure(c.exitCode, c.line), c.kind) << c.line;
    RcloneResult result;
    result.exitCode = c.exitCode;
    result.errorLine = c.line;
    const std::string text = RcloneFailureText(RclonePhase::kUpload, result);
    EXPECT_EQ(text.rfind("Failure - ", 0), 0u) << text;
    EXPECT_NE(text.find(c.line), std::string::npos) << text;  // rclone's own words go along
    EXPECT_EQ(ConfigFile::IsTransientFailure(text), c.transient) << text;
  }
  // The middle field is left empty; only the exit code and the error line go into the text.
  RcloneResult refused{1, "", "Failed to lsjson: dial tcp: connection refused"};
  EXPECT_EQ(RcloneFailureText(RclonePhase::kConnect, refused),
            "Failure - Couldn't establish connection (1): Failed to lsjson: dial tcp: connection refused");
}

// ParentOf and NameOf split at the last slash; a remote's root keeps its colon, as in "remote:",
// and quotes, semicolons and UTF-8 bytes pass through unchanged.
TEST(RcloneRemoteTest, PathsAndListings) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
  };
  const Case cases[] = {
      {"remote:a/b/c.zip", "remote:a/b", "c.zip"},
      {"remote:c.zip", "remote:", "c.zip"},
      {"s3:bucket/it's; \"x\"/\xC3\xA9.zip", "s3:bucket/it's; \"x\"", "\xC3\xA9.zip"},
      {"/local/folder/c.zip", "/local/folder", "c.zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RcloneRemote::ParentOf(c.path), c.parent) << c.path;
    EXPECT_EQ(RcloneRemote::NameOf(c.path), c.name) << c.path;
  }
  // The listing is rclone's JSON array; IsDir sets isFile, and an entry without "Path" is still
  // accepted.
  std::vector<RcloneEntry> entries;
  ASSERT_TRUE(ParseRcloneListing(
      R"([{"Path":"a.zip","Name":"a.zip","Size":12,"IsDir":false},{"Name":"sub","Size":-1,"IsDir":true}])",
      entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].isFile);
  EXPECT_EQ(entries[0].size, 12u);
  EXPECT_FALSE(entries[1].isFile);
  // Both truncated JSON and a single object that is not in an array are rejected.
  EXPECT_FALSE(ParseRcloneListing("[", entries));
  EXPECT_FALSE(ParseRcloneListing(R"({"Name":"a"})", entries));
}

// Runs through the engine with a configuration of rclone's own: a local
// remote, one nothing answers at, and whatever a case writes there.
class RcloneFailureRunTest : public ::testing::Test {
 protected:
  // Points both the application's and rclone's configuration into the scratch folder; scratch_ is
  // declared first, so it is built before these members use its path.
  RcloneFailureRunTest()
      : xdg_("XDG_CONFIG_HOME", scratch_ / "config"),
        rcloneConfig_("RCLONE_CONFIG", scratch_ / "rclone.conf") {}

  // The config defines "here", a local remote, and "gone", a WebDAV remote at a loopback port
  // nothing listens on.
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/rclone")) GTEST_SKIP() << "rclone is not installed";
    testing::WriteFile(scratch_ / "rclone.conf",
                       "[here]\ntype = local\n\n[gone]\ntype = webdav\nurl = http://127.0.0.1:1/\n");
    appFolder_ = ApplicationFolder(true);
    configuration_ = ConfigurationPath(appFolder_, "1");
    source_ = scratch_ / "source";
    testing::WriteFile(source_ + "/a.txt", "some words\n");
    // The 3 MiB random file gives the upload several block reads, which the hook-based tests count
    // on.
    testing::WriteFile(source_ + "/big.bin", RandomBytes(3 * 1024 * 1024, 7));
  }

  // The block-read hook is static and would otherwise stay set for later tests.
  void TearDown() override { CZipperImplementation::SetBlockReadHookForTesting(nullptr); }

  // Neither full nor incremental is set, so NewConfiguration's defaults decide the kind of run.
  void WriteConfiguration(const std::string& location) {
    BackupConfiguration c = BackupConfiguration::NewConfiguration(std::time(nullptr));
    c.number = 1;
    c.name = "rclone";
    c.pattern = "Backup \\YYYY\\MM\\DD\\hh\\mm\\ss";
    c.targetKind = kTargetRclone;
    c.targetDirectory = location;
    c.selection = {{source_, 3}};
    ASSERT_TRUE(c.Save(configuration_, Scrambler::FromSettings(AppSettings(appFolder_))));
  }

  std::string Backup(std::atomic<bool>* stop = nullptr) {
    std::atomic<bool> never{false};
    RunControl control;
    // Without a stop flag, a local one that is never set is used.
    control.stopEvent = stop ? stop : &never;
    CZipper(configuration_, &control).Backup();
    return control.resultText;
  }

  std::string Log() { return testing::ReadFile(LogPath(configuration_, false)); }

  std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload does not throw, so a missing folder gives an empty list.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    return names;
  }

  testing::ScratchDir scratch_{"stowline-rclone-fail"};
  testing::ScopedEnv xdg_;
  testing::ScopedEnv rcloneConfig_;
  std::string appFolder_, configuration_, source_;
};

// Each case checks how the status starts, whether it is transient, and that the log holds rclone's
// own "Failed to " words.
TEST_F(RcloneFailureRunTest, FailuresSayWhatIsWrong) {
  struct Case {
    const char* name;
    std::string location;
    std::string config;  // replaces rclone's configuration when not empty
    std::string status;  // the status begins so
    bool transient;
  };
  const std::string target = scratch_ / "target";
  const Case cases[] = {
      {"remote not configured", "nosuch:backups", "", "Failure - The rclone remote is not configured", false},
      {"network down", "gone:backups", "", "Failure - Couldn't establish connection (", true},
      {"encrypted configuration without its password", "here:" + target,
       "# Encrypted rclone configuration File\n\nRCLONE_ENCRYPT_V0:\n"
       "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+Pw==\n",
       "Failure - rclone's configuration is encrypted", false},
  };
  for (const Case& c : cases) {
    // A replaced configuration stays in place for any later case.
    if (!c.config.empty()) testing::WriteFile(scratch_ / "rclone.conf", c.config);
    WriteConfiguration(c.location);
    const std::string status = Backup();
    EXPECT_EQ(status.rfind(c.status, 0), 0u) << c.name << ": " << status;
    EXPECT_EQ(ConfigFile::IsTransientFailure(status), c.transient) << c.name << ": " << status;
    // rclone's own words: "Failed to ..." from its last line.
    EXPECT_NE(Log().find("Failed to "), std::string::npos) << c.name << ": " << Log();
  }
}

TEST_F(RcloneFailureRunTest, MissingRcloneIsNamed) {
  // rclone exists in /usr/bin, yet with PATH pointing at an empty folder the engine must report it
  // as not installed.
  testing::ScopedEnv path("PATH", scratch_ / "empty");
  WriteConfiguration("here:" + (scratch_ / "target"));
  EXPECT_EQ(Backup(), "Failure - rclone is not installed; install the rclone package");
}

TEST_F(RcloneFailureRunTest, StoppedRunLeavesNothing) {
  const std::string target = scratch_ / "target";
  WriteConfiguration("here:" + target);
  std::atomic<bool> stop{false};
  // The first block read sets the stop flag, so the run is interrupted before any upload can
  // finish.
  CZipperImplementation::SetBlockReadHookForTesting([&stop](const std::string&) { stop = true; });
  EXPECT_EQ(Backup(&stop), "Failure - Backup was interrupted");
  // The target folder must be empty or absent afterwards.
  EXPECT_EQ(Files(target), std::vector<std::string>{}) << Log();
}

// A full remote: the upload fails with rclone's reason and a status that
// says so, and no archive is left under its name. Needs a small file system.
TEST_F(RcloneFailureRunTest, FullRemote) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string small = scratch_ / "small";
  std::filesystem::create_directories(small);
  // A 2 MiB tmpfs cannot hold an archive of the 3 MiB random file, because random bytes do not
  // compress.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=2m") != 0) GTEST_SKIP() << "cannot mount tmpfs";
  // Detaches the mount on every exit from the test, failed ASSERTs included.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};

  WriteConfiguration("here:" + small + "/backups");
  // The full disk surfaces in the archive's status, with the remote-full reason inside it.
  std::string status = Backup();
  // A full remote is a full disk: the archive's status, retried, with rclone's reason.
  EXPECT_EQ(status.rfind("Failure - Couldn't create zip file (", 0), 0u) << status << "\n" << Log();
  EXPECT_NE(status.find("The rclone remote is full"), std::string::npos) << status;
  EXPECT_NE(Log().find("no space left on device"), std::string::npos) << Log();
  EXPECT_EQ(Files(small + "/backups"), std::vector<std::string>{}) << Log();

  // Below the free space an archive needs, no upload begins.
  testing::WriteFile(small + "/filler", RandomBytes(1500 * 1024, 8));
  status = Backup();
  EXPECT_EQ(status.rfind("Failure - ", 0), 0u) << status;
  EXPECT_NE(Log().find("Failure - The rclone remote is full: "), std::string::npos) << Log();
}

// Reads through the I/O table give the file's bytes whatever the order:
// the end fetched at once, steps back, small and large jumps, reads that run
// from a streamed part into the end held in memory; and few commands do it.
TEST_F(RcloneFailureRunTest, RangedReadsGiveTheFilesBytes) {
  // The 1500 KiB file gives a size of 1536000 bytes; its name holds a space, a semicolon and a
  // quote.
  const std::string folder = scratch_ / "reads";
  const std::string data = RandomBytes(1500 * 1024, 9);
  testing::WriteFile(folder + "/a file; 'x'.bin", data);
  RcloneRemote remote;
  std::vector<RcloneEntry> entries;
  std::string error;
  // Listing first uses the remote in the connect phase, as a run would.
  ASSERT_TRUE(remote.List("here:" + folder + "/", entries, RclonePhase::kConnect, error)) << error;
  ZipFileFunctions io;
  FillRcloneFileFunctions(io, &remote);
  void* stream = io.Open(io.Opaque, ("here:" + folder + "/a file; 'x'.bin").c_str(), kZipOpenRead);
  ASSERT_NE(stream, nullptr) << LastTransferError;
  // Baseline for the counter of bytes fetched, checked against the file size at the end.
  const uint64_t before = RcloneBytesFetched();
  struct Step {
    int64_t offset;
    int origin;
    size_t size;
  };
  const int64_t size = static_cast<int64_t>(data.size());
  // The sixth step starts 5000 bytes before the last 262144 bytes, so its 20000-byte read crosses
  // into the end held in memory; the last step gets only 10 bytes.
  const Step steps[] = {
      {-22, kZipSeekEnd, 22},                 // the end record: the end is fetched
      {-70000, kZipSeekEnd, 1000},            // within the end held in memory
      {300000, kZipSeekSet, 200000},          // streamed
      {-100, kZipSeekCur, 5000},              // a step back into what was just read
      {100000, kZipSeekCur, 1000},            // read over
      {size - 262144 - 5000, kZipSeekSet, 20000},  // from the stream into the end in memory
      {10, kZipSeekSet, 100},                 // back to the start: a second command
      {700000, kZipSeekSet, 100},             // the first cursor again, read over
      {size - 10, kZipSeekSet, 100},          // past the end: what is there
  };
  for (const Step& step : steps) {
    ASSERT_EQ(io.Seek(io.Opaque, stream, step.offset, step.origin), 0);
    const uint64_t at = io.Tell(io.Opaque, stream);
    std::string got(step.size, '\0');
    size_t total = 0;
    // Read may return less than asked, so the loop reads again until the buffer is full or a read
    // returns 0.
    while (total < got.size()) {
      size_t n = io.Read(io.Opaque, stream, got.data() + total, got.size() - total);
      if (n == 0) break;
      total += n;
    }
    got.resize(total);
    EXPECT_EQ(got, data.substr(at, step.size)) << "at " << at;
    EXPECT_EQ(io.TestError(io.Opaque, stream), 0) << LastTransferError;
  }
  EXPECT_EQ(io.Close(io.Opaque, stream), 0);
  // All of these reads together must fetch fewer bytes than the file holds.
  EXPECT_LT(RcloneBytesFetched() - before, data.size());
}

// What the desktop's "..." and "Test" ask: remotes, folders, a write check.
TEST_F(RcloneFailureRunTest, ProbesListAndWrite) {
  std::vector<std::string> remotes;
  std::string error;
  ASSERT_TRUE(ListRcloneRemotes(remotes, error)) << error;
  // Remote names keep their colon and come back alphabetically, not in the order of the config
  // file.
  EXPECT_EQ(remotes, (std::vector<std::string>{"gone:", "here:"}));

  const std::string target = scratch_ / "target";
  std::filesystem::create_directories(target + "/b folder");
  std::filesystem::create_directories(target + "/a; \"x\"");
  testing::WriteFile(target + "/file.zip", "not a folder");
  std::vector<std::string> folders;
  // Only directories are listed, in alphabetical order; file.zip is left out.
  ASSERT_TRUE(ListRcloneFolders("here:" + target, folders, error)) << error;
  EXPECT_EQ(folders, (std::vector<std::string>{"a; \"x\"", "b folder"}));

  // The write check must leave no file behind in the folder.
  EXPECT_TRUE(TestRcloneFolder("here:" + target + "/a; \"x\"", error)) << error;
  EXPECT_EQ(Files(target + "/a; \"x\""), std::vector<std::string>{});
  // An unreachable remote and an unknown one fail with different statuses.
  EXPECT_FALSE(TestRcloneFolder("gone:backups", error));
  EXPECT_EQ(error.rfind("Failure - Couldn't establish connection (", 0), 0u) << error;
  EXPECT_FALSE(TestRcloneFolder("nosuch:backups", error));
  EXPECT_EQ(error.rfind("Failure - The rclone remote is not configured", 0), 0u) << error;
}

}  // namespace
}  // namespace stowline
