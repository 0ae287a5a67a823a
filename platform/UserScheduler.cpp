/*
 * Locates systemctl, tells whether a systemd user instance is reachable, and runs "systemctl
 * --user enable --now" for the scheduler unit through a Spawner. It waits for that run and turns
 * its exit code into a result.
 */
#include "platform/UserScheduler.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/Spawn.h"

namespace stowline {

namespace {

// A function-local static is constructed on first use, whatever the order of static
// initialisation.
std::string& SystemctlOverride() {
  static std::string path;
  return path;
}

std::string Systemctl() {
  if (!SystemctlOverride().empty()) return SystemctlOverride();
  for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

}  // namespace

void UserScheduler::SetSystemctlForTesting(const std::string& path) { SystemctlOverride() = path; }

bool UserScheduler::SystemdAvailable() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0' || Systemctl().empty()) return false;
  return ::access((std::string(runtime) + "/systemd/private").c_str(), F_OK) == 0;
}

bool UserScheduler::EnableAndStart(std::string* error) {
  const std::string program = Systemctl();
  if (program.empty()) {
    if (error) *error = "systemctl was not found";
    return false;
  }
  // A Spawner of its own, so WaitAll waits only for this systemctl and not for children started
  // elsewhere.
  Spawner spawner;
  const pid_t pid = spawner.StartDetached(program, {"--user", "enable", "--now", kUnit}, error);
  if (pid < 0) return false;
  if (!spawner.WaitAll(30000)) {
    if (error) *error = "systemctl did not finish within 30 seconds";
    return false;
  }
  // An exit by signal gives -1 from ExitCode, and value_or(-1) covers a child never collected, so
  // both are reported as failures.
  const int code = spawner.ExitCode(pid).value_or(-1);
  if (code == 0) return true;
  if (error) *error = "systemctl ended with exit code " + std::to_string(code);
  return false;
}

}  // namespace stowline
