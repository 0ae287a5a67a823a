/*
 * Starts programs with posix_spawn and later collects them without blocking. SpawnSetup holds the
 * file actions and attributes for one start and frees them on every return path. StartDetached
 * records each started pid in children_. ReapExited polls just those pids with waitpid and moves
 * finished ones into exitCodes_, which ExitCode reads. WaitAll repeats ReapExited until children_
 * is empty or time runs out.
 */
#include "platform/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace stowline {

namespace {

// Each init result is kept so the destructor destroys only what was initialised, and Prepare
// refuses a half-initialised setup.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool Prepare() {
    if (!actions_ok_ || !attr_ok_) return false;
    // Descriptors 0 to 2 are reopened on /dev/null and every descriptor from 3 up is closed in the
    // child, so even descriptors of the caller not marked close-on-exec do not reach it.
    if (::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0)
      return false;
    // The caller may block or ignore signals (the scheduler blocks SIGCHLD,
    // SIGTERM and SIGINT for its signalfd); the child starts clean.
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    // SETSID puts the child in a new session, so signals sent to the caller's terminal process
    // group do not reach it; SETSIGDEF with a full set resets every signal to its default action.
    return ::posix_spawnattr_setsigmask(&attr_, &empty) == 0 &&
           ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
           ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETSIGDEF) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

}  // namespace

pid_t Spawner::StartDetached(const std::string& program, const std::vector<std::string>& args,
                             std::string* error) {
  if (program.empty() || program[0] != '/') {
    if (error) *error = "not an absolute path: " + program;
    return -1;
  }
  SpawnSetup setup;
  if (!setup.Prepare()) {
    if (error) *error = "cannot prepare the start of " + program;
    return -1;
  }
  std::vector<char*> argv;
  // The const_cast only matches posix_spawn's parameter type; the strings stay valid through the
  // call because program and args own them.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(),
                         environ);
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    if (error) *error = "cannot start " + program + ": " + std::strerror(rc);
    return -1;
  }
  children_.push_back(pid);
  return pid;
}

std::vector<pid_t> Spawner::ReapExited() {
  auto gone = [this](pid_t pid) {
    int status = 0;
    pid_t r;
    // WNOHANG makes a still-running child return 0, which leaves it in running; only an
    // interrupted call is retried.
    while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // Kept for ExitCode; a scheduler starts children for ever, so few are kept.
    if (exitCodes_.size() >= 256) exitCodes_.erase(exitCodes_.begin());
    if (r == pid) exitCodes_[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // ECHILD: someone else collected it (or SIGCHLD is ignored); forget it.
    if (r < 0 && errno == ECHILD) exitCodes_[pid] = -1;
    return r == pid || (r < 0 && errno == ECHILD);
  };
  std::vector<pid_t> collected, running;
  for (pid_t pid : children_) (gone(pid) ? collected : running).push_back(pid);
  children_ = std::move(running);
  return collected;
}

std::optional<int> Spawner::ExitCode(pid_t pid) const {
  auto it = exitCodes_.find(pid);
  if (it == exitCodes_.end()) return std::nullopt;
  return it->second;
}

bool Spawner::WaitAll(int timeout_ms, std::vector<pid_t>* collected) {
  // With timeout_ms 0 the loop still makes one ReapExited pass before giving up; between passes it
  // sleeps 50 ms, so an ended child is noticed within about that time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::vector<pid_t> ended = ReapExited();
    if (collected) collected->insert(collected->end(), ended.begin(), ended.end());
    if (children_.empty()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace stowline
