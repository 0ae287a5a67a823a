// Starts programs detached and collects them when they end.
//
// A program is started with posix_spawn of an argument vector (never through
// a shell) in a new session, with /dev/null as standard input, output and
// error, default signal handling, an empty signal mask and no descriptors
// beyond those three. The caller never waits for it; instead it calls
// ReapExited() whenever it may have ended (on SIGCHLD, and from time to time),
// which collects exactly the children started here, without blocking, so no
// zombie stays and other child handling in the process is not disturbed.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace stowline {

class Spawner {
 public:
  Spawner() = default;
  Spawner(const Spawner&) = delete;
  Spawner& operator=(const Spawner&) = delete;

  // Starts `program` (an absolute path) with `args` after argv[0], which is
  // the program path. Returns the child's id, or -1 with `error` set.
  pid_t StartDetached(const std::string& program, const std::vector<std::string>& args,
                      std::string* error = nullptr);

  // Collects every started child that has exited and returns their ids.
  // Never blocks.
  std::vector<pid_t> ReapExited();

  // Collects children until none is left or `timeout_ms` has passed; true
  // when none is left. The ids collected are added to `collected`.
  bool WaitAll(int timeout_ms, std::vector<pid_t>* collected = nullptr);

  // Children started and not yet collected.
  size_t Running() const { return children_.size(); }

  // The exit code of a collected child; -1 when it was ended by a signal,
  // nullopt while it was not collected.
  std::optional<int> ExitCode(pid_t pid) const;

 private:
  std::vector<pid_t> children_;
  std::map<pid_t, int> exitCodes_;
};

}  // namespace stowline
