#include "platform/Spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace stowline {
namespace {

namespace fs = std::filesystem;

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("spawn-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Waits (boundedly) for a file that a child writes last.
  std::string WaitForFile(const fs::path& p) {
    for (int i = 0; i < 500 && !fs::exists(p); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Collects the children until all are gone, boundedly.
  void ReapAll(Spawner& spawner) {
    for (int i = 0; i < 500 && spawner.Running() > 0; ++i) {
      spawner.ReapExited();
      if (spawner.Running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  fs::path dir_;
};

TEST_F(SpawnTest, ChildIsDetachedWithNullStreamsCleanSignalsAndNoExtraDescriptors) {
  // What the parent has must not reach the child: a descriptor without
  // close-on-exec, a blocked signal and an ignored one.
  // (A high number, clear of what the shell itself opens.)
  int opened = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(opened, 0);
  const int leak = 57;
  ASSERT_EQ(::dup2(opened, leak), leak);
  ::close(opened);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &block, &old_mask), 0);
  struct sigaction ignore {}, old_action;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &old_action), 0);

  const fs::path out = dir_ / "report";
  const std::string script =
      "r=\"$1\"; a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1);"
      " c=$(readlink /proc/$$/fd/2); d=$(ls /proc/$$/fd | tr '\\n' ' '); {"
      " echo \"$a\"; echo \"$b\"; echo \"$c\"; echo \" $d\";"
      // Read with builtins: while the shell forks a command it blocks its
      // own signals for a moment, which a forked reader could see.
      " while read -r k v; do case $k in SigBlk:|SigIgn:) printf '%s\\t%s\\n' \"$k\" \"$v\";; esac;"
      " done < /proc/$$/status;"
      " cut -d' ' -f6 /proc/$$/stat; echo $$;"
      "} > \"$r.tmp\" && mv \"$r.tmp\" \"$r\"";
  Spawner spawner;
  std::string error;
  pid_t pid = spawner.StartDetached("/bin/sh", {"-c", script, "sh", out.string()}, &error);

  ::sigaction(SIGUSR1, &old_action, nullptr);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::close(leak);
  ASSERT_GT(pid, 0) << error;

  std::istringstream report(WaitForFile(out));
  std::string fd0, fd1, fd2, fds, blocked, ignored, sid, self;
  std::getline(report, fd0);
  std::getline(report, fd1);
  std::getline(report, fd2);
  std::getline(report, fds);
  std::getline(report, blocked);
  std::getline(report, ignored);
  std::getline(report, sid);
  std::getline(report, self);
  EXPECT_EQ(fd0, "/dev/null");
  EXPECT_EQ(fd1, "/dev/null");
  EXPECT_EQ(fd2, "/dev/null");
  EXPECT_EQ(fds.find(" " + std::to_string(leak) + " "), std::string::npos) << fds;
  // The classic signals 1 to 31; glibc keeps two real-time signals of its own
  // ignored across posix_spawn.
  auto classic = [](const std::string& line) {
    return std::stoull(line.substr(line.find('\t') + 1), nullptr, 16) & 0x7fffffffull;
  };
  EXPECT_EQ(classic(blocked), 0u) << blocked;
  EXPECT_EQ(classic(ignored), 0u) << ignored;
  EXPECT_EQ(sid, self) << "the child leads a session of its own";
  EXPECT_EQ(self, std::to_string(pid));

  ReapAll(spawner);
  EXPECT_EQ(spawner.Running(), 0u);
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "no zombie is left";
}

TEST_F(SpawnTest, ArgumentsReachTheProgramVerbatim) {
  const fs::path out = dir_ / "args";
  const fs::path marker = dir_ / "pwned";
  Spawner spawner;
  pid_t pid = spawner.StartDetached(
      "/bin/sh",
      {"-c", "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out.string(),
       "two words", "$(touch " + marker.string() + ")", "; rm -rf /nothing"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForFile(out),
            "two words\n$(touch " + marker.string() + ")\n; rm -rf /nothing\n");
  EXPECT_FALSE(fs::exists(marker));
  ReapAll(spawner);
}

TEST_F(SpawnTest, RefusesRelativeOrMissingPrograms) {
  Spawner spawner;
  std::string error;
  EXPECT_EQ(spawner.StartDetached("sh", {"-c", "true"}, &error), -1);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_EQ(spawner.StartDetached((dir_ / "SLArchive").string(), {"1"}, &error), -1);
  EXPECT_NE(error.find("SLArchive"), std::string::npos) << error;
  EXPECT_EQ(spawner.Running(), 0u);
}

}  // namespace
}  // namespace stowline
