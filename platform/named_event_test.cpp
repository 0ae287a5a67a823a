/*
 * Tests NamedEvent, an event shared between processes and found by name in the runtime folder.
 * Create makes it manual- or auto-reset, Open attaches only while a creator process still holds
 * it, and Set, Reset, Wait and WaitAny act on the shared state. Forked helper children hold an
 * event, so the parent can see what remains when a holder is killed or exits. Each test first
 * points XDG_RUNTIME_DIR at a scratch folder, and this must happen before any event call.
 */
#include "platform/NamedEvent.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/RuntimeDir.h"
#include "tests/TestSupport.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each test gets its own runtime folder, so tests never meet a real scheduler
// or each other.
class NamedEventTest : public ::testing::Test {
 protected:

  // A child process that creates the event, reports on a pipe and then waits
  // to be killed or told to exit (by closing the other pipe).
  pid_t StartHolder(const std::string& name, bool set_before_exit = false) {
    // ready tells the parent whether the child's Create worked. hold keeps the child alive until
    // the parent closes the write end, which makes the child's read return end of file.
    int ready[2], hold[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(hold), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      auto event = NamedEvent::Create(name, true);
      char ok = event ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(hold[0], &c, 1);
      // With set_before_exit, handles opened earlier can show that a Set made by a creator that is
      // now gone still holds.
      if (event && set_before_exit) event->Set();
      event.reset();
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char ok = 0;
    // The parent blocks here until the child has created the event, so no test races the child's
    // Create.
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    ::close(ready[0]);
    release_fd_ = hold[1];
    return pid;
  }
  void ReleaseHolder(pid_t pid) {
    ::close(release_fd_);
    int status;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }

  // A runtime folder of the test's own, so tests never meet a real scheduler.
  stowline::testing::ScratchDir scratch_{"named-event"};
  // Members are built in declaration order, so scratch_.Path() already exists when runtime_ and
  // root_ read it.
  stowline::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.Path()};
  fs::path root_{scratch_.Path()};
  int release_fd_ = -1;
};

TEST_F(NamedEventTest, ManualResetStaysSetUntilReset) {
  auto creator = NamedEvent::Create("Manual", true);
  ASSERT_TRUE(creator);
  auto other = NamedEvent::Open("Manual");
  ASSERT_TRUE(other);
  EXPECT_EQ(creator->Wait(0), NamedEvent::WaitResult::kTimeout);
  ASSERT_TRUE(other->Set());
  EXPECT_EQ(creator->Wait(0), NamedEvent::WaitResult::kSignalled);
  // A manual-reset event stays signalled after a wait, for every handle, until Reset.
  EXPECT_EQ(creator->Wait(0), NamedEvent::WaitResult::kSignalled);
  EXPECT_EQ(other->Wait(0), NamedEvent::WaitResult::kSignalled);
  ASSERT_TRUE(creator->Reset());
  EXPECT_EQ(other->Wait(0), NamedEvent::WaitResult::kTimeout);
}

TEST_F(NamedEventTest, AutoResetReportsTwoSetsOnce) {
  auto creator = NamedEvent::Create("Auto", false);
  ASSERT_TRUE(creator);
  auto other = NamedEvent::Open("Auto");
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->Set());
  ASSERT_TRUE(other->Set());
  EXPECT_EQ(creator->Wait(0), NamedEvent::WaitResult::kSignalled);
  // An auto-reset event clears on the wait that sees it, and two Sets before that wait count as
  // one.
  EXPECT_EQ(creator->Wait(0), NamedEvent::WaitResult::kTimeout);
  EXPECT_EQ(creator->Wait(50), NamedEvent::WaitResult::kTimeout);
}

TEST_F(NamedEventTest, OpenFindsOnlyALiveCreator) {
  EXPECT_FALSE(NamedEvent::Open("Missing"));
  auto creator = NamedEvent::Create("Live", true);
  ASSERT_TRUE(creator);
  EXPECT_TRUE(NamedEvent::Open("Live"));
  creator.reset();
  EXPECT_FALSE(NamedEvent::Open("Live"));
}

TEST_F(NamedEventTest, CreateFailsWhileAHolderLives) {
  auto first = NamedEvent::Create("Single", true);
  ASSERT_TRUE(first);
  NamedEvent::CreateStatus status;
  EXPECT_FALSE(NamedEvent::Create("Single", true, &status));
  EXPECT_EQ(status, NamedEvent::CreateStatus::kAlreadyExists);
  first.reset();
  EXPECT_TRUE(NamedEvent::Create("Single", true, &status));
  EXPECT_EQ(status, NamedEvent::CreateStatus::kCreated);
}

TEST_F(NamedEventTest, AHolderKilledLeavesNothingBehind) {
  pid_t holder = StartHolder("Killed");
  NamedEvent::CreateStatus status;
  EXPECT_FALSE(NamedEvent::Create("Killed", true, &status));
  EXPECT_EQ(status, NamedEvent::CreateStatus::kAlreadyExists);
  auto opened = NamedEvent::Open("Killed");
  ASSERT_TRUE(opened);

  // SIGKILL gives the holder no chance to clean up. The test shows that a dead holder leaves
  // neither a live event nor a block on Create.
  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  int wstatus;
  ASSERT_EQ(::waitpid(holder, &wstatus, 0), holder);
  ::close(release_fd_);

  // The files are still there, but they make no event.
  EXPECT_FALSE(NamedEvent::Open("Killed"));
  auto next = NamedEvent::Create("Killed", true, &status);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Wait(0), NamedEvent::WaitResult::kTimeout);
  EXPECT_TRUE(NamedEvent::Open("Killed"));
}

TEST_F(NamedEventTest, HandlesKeepTheStateOfTheirCreator) {
  // An archiver holding the stop event of a scheduler that was stopped keeps
  // seeing the stop, even when a new scheduler starts at once.
  pid_t holder = StartHolder("Stop", /*set_before_exit=*/true);
  auto old_handle = NamedEvent::Open("Stop");
  ASSERT_TRUE(old_handle);
  // The holder sets the event, drops it and exits. The waitpid in ReleaseHolder makes sure all
  // that has finished before the checks run.
  ReleaseHolder(holder);
  EXPECT_FALSE(NamedEvent::Open("Stop"));
  EXPECT_EQ(old_handle->Wait(0), NamedEvent::WaitResult::kSignalled);

  auto next = NamedEvent::Create("Stop", true);
  ASSERT_TRUE(next);
  // The old handle keeps the old event's state apart from the new event of the same name: it stays
  // signalled, and resetting it leaves next untouched.
  EXPECT_EQ(old_handle->Wait(0), NamedEvent::WaitResult::kSignalled);
  EXPECT_EQ(next->Wait(0), NamedEvent::WaitResult::kTimeout);
  ASSERT_TRUE(old_handle->Reset());
  EXPECT_EQ(next->Wait(0), NamedEvent::WaitResult::kTimeout);
}

TEST_F(NamedEventTest, WaitWakesOnASetFromAnotherProcess) {
  auto creator = NamedEvent::Create("Wake", false);
  ASSERT_TRUE(creator);
  pid_t child = ::fork();
  if (child == 0) {
    ::usleep(200 * 1000);
    auto e = NamedEvent::Open("Wake");
    ::_exit(e && e->Set() ? 0 : 1);
  }
  const auto start = Clock::now();
  EXPECT_EQ(creator->Wait(30000), NamedEvent::WaitResult::kSignalled);
  // Loose bound: the wait ends on the set, long before its time-out.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  int status;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(creator->Wait(0), NamedEvent::WaitResult::kTimeout);
}

TEST_F(NamedEventTest, WaitAnyOrderWakeDescriptorAndTimeout) {
  auto stop = NamedEvent::Create("A", true);
  auto restart = NamedEvent::Create("B", false);
  ASSERT_TRUE(stop && restart);
  std::array<NamedEvent*, 2> events = {stop.get(), restart.get()};

  const auto start = Clock::now();
  // With nothing set, WaitAny returns kWaitTimeout only after the full 100 ms.
  EXPECT_EQ(NamedEvent::WaitAny(events, 100), NamedEvent::kWaitTimeout);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));

  restart->Set();
  // WaitAny returns the index of the signalled event. restart is auto-reset, so this call consumes
  // its signal.
  EXPECT_EQ(NamedEvent::WaitAny(events, 0), 1);
  EXPECT_EQ(NamedEvent::WaitAny(events, 0), NamedEvent::kWaitTimeout);

  stop->Set();
  restart->Set();
  // With both set, the lower index is reported. restart keeps its signal for the next call,
  // because only the reported event is consumed.
  EXPECT_EQ(NamedEvent::WaitAny(events, 1000), 0);  // the first wins, the other stays
  stop->Reset();
  EXPECT_EQ(NamedEvent::WaitAny(events, 1000), 1);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)!::write(fds[1], "x", 1);
  });
  // A readable extra descriptor reports as the index after the events, here 2, once the writer
  // thread writes 100 ms later.
  EXPECT_EQ(NamedEvent::WaitAny(events, 30000, fds[0]), 2);
  writer.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(NamedEventTest, NamesThatCouldLeaveTheFolderAreRefused) {
  // Create refuses with kFailed, and Open refuses, an empty name, path separators, a leading dot,
  // a space and a control character.
  for (const char* name : {"", "../x", "a/b", ".hidden", "a b", "x\n"}) {
    NamedEvent::CreateStatus status;
    EXPECT_FALSE(NamedEvent::Create(name, true, &status)) << name;
    EXPECT_EQ(status, NamedEvent::CreateStatus::kFailed);
    EXPECT_FALSE(NamedEvent::Open(name)) << name;
  }
  // The refusal comes before any file is made, so "../x" leaves no x.lock in the runtime root.
  EXPECT_FALSE(fs::exists(root_ / "x.lock"));
}

TEST_F(NamedEventTest, OpenDoesNotFollowALinkInPlaceOfTheEvent) {
  auto real = NamedEvent::Create("Real", true);
  ASSERT_TRUE(real);
  // Link.event is a symbolic link to a live event's file, and Open must refuse it rather than
  // attach through it.
  fs::create_symlink(root_ / "stowline" / "Real.event", root_ / "stowline" / "Link.event");
  EXPECT_FALSE(NamedEvent::Open("Link"));
}

}  // namespace
}  // namespace stowline
