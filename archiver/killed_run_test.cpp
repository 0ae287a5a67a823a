// The real archiver killed with SIGKILL at random moments, into a folder and
// onto an FTP server: no file under an archive's final name is ever
// unfinished, and the next run succeeds and removes what the killed ones left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/Scrambler.h"
#include "engine/EngineTestSupport.h"
#include "targets/FtpTestServer.h"

namespace stowline {
namespace {

using namespace stowline::testing;
using namespace std::chrono_literals;

const std::string kArchiver = STOWLINE_BINARY_DIR "/archiver/SLArchive";
const std::string kPartial = ".stowline-7.partial";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Incompressible files, so that a run spends a while writing its archive.
void FillSource(const EngineScratch& s) {
  for (int i = 0; i < 24; ++i)
    WriteFile(s.Source("f" + std::to_string(i) + ".bin"), RandomBytes(256 * 1024, 60 + i));
}

class KilledRunTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    FillSource(s_);
    s_.InstallConfig("7");
    target_ = s_.Target();
    if (GetParam()) {
      fs::create_directories(server_.home() + "/backups");
      ASSERT_TRUE(server_.Start());
      Scrambler scrambler = Scrambler::FromSettings(AppSettings(s_.AppFolder()));
      BackupConfiguration c = BackupConfiguration::Load(s_.ConfigPath("7"), scrambler,
                                                        BackupConfiguration::EngineDefaults());
      c.targetKind = 1;
      c.targetDirectory = "ftp://" + server_.Host() + "/backups";
      c.userName = FtpTestServer::kUser;
      c.password = FtpTestServer::kPassword;
      ASSERT_TRUE(c.Save(s_.ConfigPath("7"), scrambler));
      target_ = server_.home() + "/backups";
    }
  }

  pid_t Start() {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(kArchiver.c_str(), kArchiver.c_str(), "7", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  // Runs the archiver to its end; its exit code.
  int RunToEnd() {
    int status = 0;
    ::waitpid(Start(), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Kills a run `delay` after its start, or once its unfinished archive is
  // in the target when `delay` is negative (bounded by 60 s).
  void RunAndKill(std::chrono::microseconds delay) {
    pid_t pid = Start();
    ASSERT_GT(pid, 0);
    if (delay.count() >= 0) {
      std::this_thread::sleep_for(delay);
    } else {
      auto end = std::chrono::steady_clock::now() + 60s;
      while (std::chrono::steady_clock::now() < end && !HasPartial())
        std::this_thread::sleep_for(1ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  // An unfinished archive of configuration 7 (whose pattern is "Backup ...").
  bool HasPartial() {
    for (const std::string& name : FilesIn(target_))
      if (name.rfind("Backup ", 0) == 0 && EndsWith(name, kPartial)) return true;
    return false;
  }

  // Every file of the target under a final archive name passes unzip -t.
  void ExpectFinalNamesComplete() {
    for (const std::string& name : FilesIn(target_)) {
      if (!EndsWith(name, ".zip")) continue;
      auto test = RunCommand("unzip -t " + Quote(target_ + "/" + name));
      EXPECT_EQ(test.exitCode, 0) << name << "\n" << test.output;
    }
  }

  EngineScratch s_;
  FtpTestServer server_;
  std::string target_;
};

TEST_P(KilledRunTest, LeavesNoUnfinishedArchiveUnderAFinalName) {
  // Files that resemble the run's own but are not: another configuration's,
  // another program's, another pattern's.
  const std::vector<std::string> foreign = {
      "Backup 2025-01-01 000000.zip.stowline-8.partial", "Backup 2025-01-01 000000.zip.partial",
      "Other 2025-01-01 000000.zip" + kPartial};
  for (const std::string& name : foreign) WriteFile(target_ + "/" + name, "not ours");

  // A whole run first: its length sets the range of the kill moments.
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunToEnd(), 0);
  ASSERT_EQ(s_.LastResult("7"), "Success") << s_.LogText("7");
  auto length = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, long(length.count()));
  for (int kill = 0; kill < 6; ++kill) {
    // A run in a later second writes an archive of its own name.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
    RunAndKill(std::chrono::microseconds(moment(random)));
    ExpectFinalNamesComplete();
  }
  RunAndKill(std::chrono::microseconds(-1));
  EXPECT_TRUE(HasPartial());
  ExpectFinalNamesComplete();

  ASSERT_EQ(RunToEnd(), 0);
  EXPECT_EQ(s_.LastResult("7"), "Success") << s_.LogText("7");
  EXPECT_NE(s_.LogText("7").find("Removed unfinished archive of an earlier run: "),
            std::string::npos)
      << s_.LogText("7");
  EXPECT_FALSE(HasPartial());
  ExpectFinalNamesComplete();
  for (const std::string& name : foreign) {
    EXPECT_TRUE(fs::exists(target_ + "/" + name)) << name;
    EXPECT_EQ(ReadFile(target_ + "/" + name), "not ours");
  }
}

INSTANTIATE_TEST_SUITE_P(FolderAndFtp, KilledRunTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Ftp" : "Folder";
                         });

}  // namespace
}  // namespace stowline
