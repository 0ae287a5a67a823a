// The scheduler with the real archiver beside it: a backup it started is still
// running when "SLService Stop" comes, and ends as interrupted; a run refused
// because the configuration is busy is started again at a later tick.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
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
#include "platform/RunLock.h"
#include "platform/RuntimeDir.h"
#include "platform/UniqueFd.h"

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

// The test build of the scheduler (short ticks) and the real archiver in a
// folder of their own; the scheduler runs while the object lives.
class Scheduler {
 public:
  Scheduler() : tick_("STOWLINE_TEST_TICK_MS", "300") {
    fs::copy_file(STOWLINE_BINARY_DIR "/service/SLServiceTestTick", service_);
    fs::copy_file(STOWLINE_BINARY_DIR "/archiver/SLArchive", bin_ / "SLArchive");
    pid_ = ::fork();
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::execl(service_.c_str(), service_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Scheduler() {
    if (pid_ > 0 && !stopped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }

  // "SLService Stop"; true when the scheduler then ended with exit code 0.
  bool Stop() {
    auto stop = stowline::testing::RunCommand(stowline::testing::Quote(service_) + " Stop");
    EXPECT_EQ(stop.exitCode, 0) << stop.output;
    int status = 0;
    stopped_ = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 20s);
    return stopped_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  stowline::testing::ScratchDir bin_{"scheduler-bin"};
  std::string service_ = bin_ / "SLService";
  stowline::testing::ScopedEnv tick_;
  pid_t pid_ = -1;
  bool stopped_ = false;
};

// A configuration that is due now.
void InstallDueConfig(const stowline::testing::EngineScratch& s, const std::string& number) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  s.InstallConfig(number, {{"1046", "1"}, {"1092", "0"}, {"1081", std::to_string(now - 3 * 86400)}});
}

TEST(ArchiverStopTest, StopInterruptsARunningBackup) {
  stowline::testing::EngineScratch s;
  FillSource(s);
  InstallDueConfig(s, "4");

  Scheduler scheduler;
  ASSERT_TRUE(scheduler.Started());
  const bool started = WaitUntil(
      [&] { return s.LastResult("4") == "Failure - Operation was not completed"; }, 30s);
  ASSERT_TRUE(started) << "the backup did not start; result: " << s.LastResult("4");

  EXPECT_TRUE(scheduler.Stop());
  EXPECT_TRUE(WaitUntil(
      [&] { return s.LastResult("4") != "Failure - Operation was not completed"; }, 120s));
  EXPECT_EQ(s.LastResult("4"), "Failure - Backup was interrupted");
}

TEST(ArchiverStopTest, ARunRefusedForABusyConfigurationIsStartedAgainLater) {
  stowline::testing::EngineScratch s;
  stowline::testing::WriteFile(s.Source("f.txt"), "due");
  InstallDueConfig(s, "5");
  const std::string before = stowline::testing::ReadFile(s.ConfigPath("5"));

  // Held as a run started by hand would hold it. Each archiver the scheduler
  // starts opens the lock file once; inotify counts those opens.
  auto held = RunLock::TryAcquire(s.ConfigPath("5"));
  ASSERT_TRUE(held);
  UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch.Valid());
  ASSERT_GE(::inotify_add_watch(watch.Get(), RuntimeDir::Path().c_str(), IN_OPEN), 0);
  const std::string lockName = RunLock::FileName(s.ConfigPath("5"));
  int refused = 0;
  auto countOpens = [&] {
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = ::read(watch.Get(), buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        if (event->len > 0 && lockName == event->name) ++refused;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return refused;
  };

  Scheduler scheduler;
  ASSERT_TRUE(scheduler.Started());
  ASSERT_TRUE(WaitUntil([&] { return countOpens() >= 2; }, 30s)) << "archivers started: " << refused;
  // Refused runs record nothing, so the configuration stays due.
  EXPECT_EQ(stowline::testing::ReadFile(s.ConfigPath("5")), before);
  EXPECT_TRUE(s.TargetFiles().empty());
  EXPECT_FALSE(fs::exists(LogPath(s.ConfigPath("5"), false)));

  held.reset();
  EXPECT_TRUE(WaitUntil([&] { return s.LastResult("5") == "Success"; }, 60s))
      << "result: " << s.LastResult("5");
  EXPECT_TRUE(scheduler.Stop());
}

}  // namespace
}  // namespace stowline
