// The scheduler's systemd user unit, seen from a desktop session: whether
// the user has a systemd user instance, and enabling and starting the unit
// there with systemctl (an argument vector, never a shell).
#pragma once

#include <string>

namespace stowline {

class UserScheduler {
 public:
  static constexpr const char* kUnit = "stowline-scheduler.service";

  // A systemd user instance runs for this user (its private socket is in
  // the runtime folder) and systemctl is there to talk to it.
  static bool SystemdAvailable();
  // "systemctl --user enable --now stowline-scheduler.service"; false with
  // `error` when it could not be run or failed (waits at most 30 s).
  static bool EnableAndStart(std::string* error);

  // Tests name a stand-in for systemctl; empty: the system's.
  static void SetSystemctlForTesting(const std::string& path);
};

}  // namespace stowline
