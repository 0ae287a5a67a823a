// The scheduler with the real archiver beside it: a backup it started is still
// running when "SLService Stop" comes, and ends as interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <ctime>
#include <random>
#include <thread>

#include "engine/EngineTestSupport.h"
#include "platform/NamedEvent.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Incompressible files, so the run takes a while and has many steps at which
// it tests the stop event.
void FillSource(const stowline::testing::EngineScratch& s) {
  std::mt19937_64 random(42);
  std::string block(256 * 1024, '\0');
  for (int i = 0; i < 300; ++i) {
    for (size_t at = 0; at < block.size(); at += 8) {
      uint64_t v = random();
      std::memcpy(&block[at], &v, 8);
    }
    stowline::testing::WriteFile(s.Source("f" + std::to_string(i) + ".bin"), block);
  }
}

TEST(ArchiverStopTest, StopInterruptsARunningBackup) {
  stowline::testing::EngineScratch s;
  FillSource(s);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  s.InstallConfig("4", {{"1046", "1"}, {"1092", "0"}, {"1081", std::to_string(now - 3 * 86400)}});

  stowline::testing::ScratchDir bin("scheduler-bin");
  const std::string service = bin / "SLService";
  fs::copy_file(STOWLINE_BINARY_DIR "/service/SLServiceTestTick", service);
  fs::copy_file(STOWLINE_BINARY_DIR "/archiver/SLArchive", bin / "SLArchive");
  stowline::testing::ScopedEnv tick("STOWLINE_TEST_TICK_MS", "300");

  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::execl(service.c_str(), service.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  const bool started = WaitUntil(
      [&] { return s.LastResult("4") == "Failure - Operation was not completed"; }, 30s);
  int status = 0;
  if (!started) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the backup did not start; result: " << s.LastResult("4");
  }

  auto stop = stowline::testing::RunCommand(stowline::testing::Quote(service) + " Stop");
  EXPECT_EQ(stop.exitCode, 0) << stop.output;
  EXPECT_TRUE(WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20s));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_TRUE(WaitUntil(
      [&] { return s.LastResult("4") != "Failure - Operation was not completed"; }, 120s));
  EXPECT_EQ(s.LastResult("4"), "Failure - Backup was interrupted");
}

}  // namespace
}  // namespace stowline
