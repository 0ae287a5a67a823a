/*
 * Tests RunLock, a lock per configuration file kept in the runtime folder. TryAcquire takes it and
 * reports acquired, busy or failed, IsHeld probes without taking it, and FileName derives the lock
 * file's name from the configuration path. The lock lasts as long as the RunLock object, so the
 * tests show it ends when the object is destroyed or its process killed, and never passes to a
 * program the holder starts.
 */
#include "platform/RunLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/RuntimeDir.h"
#include "tests/TestSupport.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;
using stowline::testing::ScopedEnv;
using stowline::testing::ScratchDir;

class RunLockTest : public ::testing::Test {
 protected:
  // XDG_RUNTIME_DIR points at scratch/run, which is created here before any test takes a lock.
  void SetUp() override { fs::create_directories(scratch_ / "run"); }

  std::unique_ptr<RunLock> Acquire(const std::string& path, RunLock::Status expected) {
    RunLock::Status status = RunLock::Status::kFailed;
    std::string error;
    auto lock = RunLock::TryAcquire(path, &status, &error);
    EXPECT_EQ(status, expected) << path << ": " << error;
    // A lock object comes back exactly when the status is kAcquired.
    EXPECT_EQ(lock != nullptr, expected == RunLock::Status::kAcquired);
    return lock;
  }

  ScratchDir scratch_{"run-lock"};
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_ / "run"};
  std::string seven_ = scratch_ / "cfg/7.slc";
  std::string eight_ = scratch_ / "cfg/8.slc";
};

TEST_F(RunLockTest, OneHolderPerConfigurationWhateverItsSpelling) {
  stowline::testing::WriteFile(seven_, "x");
  fs::create_directory_symlink(scratch_ / "cfg", scratch_ / "link");

  EXPECT_FALSE(RunLock::IsHeld(seven_));
  auto lock = Acquire(seven_, RunLock::Status::kAcquired);
  EXPECT_TRUE(RunLock::IsHeld(seven_));
  // The same file reached through "." or a directory link is found busy, so the lock goes by the
  // resolved file, not the spelling. Each busy result is dropped at once.
  for (const std::string& same : {seven_, scratch_ / "cfg/./7.slc", scratch_ / "link/7.slc"})
    Acquire(same, RunLock::Status::kBusy);
  // Probing never takes the lock from its holder.
  EXPECT_TRUE(RunLock::IsHeld(seven_));

  auto other = Acquire(eight_, RunLock::Status::kAcquired);
  // A configuration that nobody locked, whose file does not even exist, reads as not held.
  EXPECT_FALSE(RunLock::IsHeld(scratch_ / "cfg/9.slc"));

  lock.reset();
  EXPECT_FALSE(RunLock::IsHeld(seven_));
  Acquire(seven_, RunLock::Status::kAcquired);
}

TEST_F(RunLockTest, FileNamesAreMadeOfDigitsAndAHashOnly) {
  // A name may hold only "run-", an optional decimal number with a dash, and sixteen lowercase hex
  // digits, so no part of the path can leak into it.
  const std::regex safe("run-([0-9]+-)?[0-9a-f]{16}\\.lock");
  struct Case {
    std::string path, prefix;
  } cases[] = {
      {"/home/u/.config/Quenwick/Stowline/7.slc", "run-7-"},
      {"/home/u/.config/Quenwick/Stowline/~temporary~.slc", "run-"},
      {"/x/../../etc/passwd", "run-"},
      {"/x/a b\n/12 copy.slc", "run-"},
      {"relative/3.slc", "run-3-"},
      {"/x/99999999999.slc", "run-"},
  };
  for (const Case& c : cases) {
    const std::string name = RunLock::FileName(c.path);
    EXPECT_TRUE(std::regex_match(name, safe)) << name;
    EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << name;
  }
  // The same number in another folder is another configuration.
  EXPECT_NE(RunLock::FileName("/a/7.slc"), RunLock::FileName("/b/7.slc"));
  EXPECT_EQ(RunLock::FileName("/a/7.slc"), RunLock::FileName("/a/7.slc"));
}

TEST_F(RunLockTest, TheKernelReleasesTheLockOfAKilledHolderAndChildrenDoNotInheritIt) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto lock = RunLock::TryAcquire(seven_);
    const char byte = lock ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    for (;;) ::pause();
  }
  ASSERT_GT(child, 0);
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 1) << "the child could not take the lock";
  EXPECT_TRUE(RunLock::IsHeld(seven_));
  Acquire(seven_, RunLock::Status::kBusy);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // The kernel drops a killed holder's lock with no cleanup by the holder, so IsHeld sees it free
  // at once.
  EXPECT_FALSE(RunLock::IsHeld(seven_));

  // A program started by a holder (the scheduler's archiver, say) outlives
  // the holder's lock without keeping it.
  auto lock = Acquire(seven_, RunLock::Status::kAcquired);
  int execed[2];
  // O_CLOEXEC closes the sleeper's copy of the write end at its exec, which is how the parent
  // learns that the exec happened.
  ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
  const pid_t sleeper = ::fork();
  if (sleeper == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(sleeper, 0);
  // End of file once the exec closed the child's copies of our descriptors.
  ::close(execed[1]);
  // The read returns 0 for end of file only when no write end is left: ours is closed and the
  // child's went at exec.
  ASSERT_EQ(::read(execed[0], &byte, 1), 0);
  ::close(execed[0]);
  // Releasing while sleep still runs must free the lock, which shows the lock descriptor did not
  // pass into sleep.
  lock.reset();
  EXPECT_FALSE(RunLock::IsHeld(seven_));
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

TEST_F(RunLockTest, AProbeInProgressDoesNotMakeARunFail) {
  Acquire(seven_, RunLock::Status::kAcquired);  // makes the file
  // The shared lock IsHeld takes for an instant, held here a little longer.
  const std::string file = RuntimeDir::Path() + "/" + RunLock::FileName(seven_);
  UniqueFd probe(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(probe.Valid()) << file;
  // While this thread keeps the shared lock for 50 ms, the acquiring thread must wait it out and
  // still get kAcquired, not kBusy.
  ASSERT_EQ(::flock(probe.Get(), LOCK_SH | LOCK_NB), 0);
  std::unique_ptr<RunLock> lock;
  std::thread run([&] { lock = Acquire(seven_, RunLock::Status::kAcquired); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::flock(probe.Get(), LOCK_UN);
  run.join();
  EXPECT_TRUE(lock);
}

TEST_F(RunLockTest, NoRuntimeFolderIsAFailureNotABusyLock) {
  // A plain file where the runtime folder belongs must give kFailed with a message, not kBusy, and
  // IsHeld must answer false.
  stowline::testing::WriteFile(scratch_ / "run/stowline", "a file where the folder belongs");
  RunLock::Status status = RunLock::Status::kAcquired;
  std::string error;
  EXPECT_EQ(RunLock::TryAcquire(seven_, &status, &error), nullptr);
  EXPECT_EQ(status, RunLock::Status::kFailed);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(RunLock::IsHeld(seven_));
}

}  // namespace
}  // namespace stowline
