// The scheduler's process: creates the stop and restart events, watches the
// configurations and starts the archiver for each one that is due, until the
// stop event is set ("SLService Stop", SIGTERM or SIGINT).
#pragma once

#include <string>

namespace stowline {

struct SchedulerOptions {
  bool service_mode = false;
  // Time between two evaluations, restarted after every event.
  int tick_ms = 120000;
  // Service mode: how long the scheduler, once stopped, waits for the
  // archivers it started. systemd ends what is left of the unit as soon as
  // the scheduler exits; the wait lets a stopped backup record its result.
  int stop_grace_ms = 60000;
};

class SchedulerService {
 public:
  // Exit codes of Run.
  static constexpr int kExitOk = 0;
  static constexpr int kExitAlreadyRunning = 1;
  static constexpr int kExitFailed = 2;

  explicit SchedulerService(SchedulerOptions options) : options_(options) {}

  // Runs the main loop on the calling thread, which must be the only thread
  // (the termination signals are blocked and read from a signalfd).
  int Run();

 private:
  SchedulerOptions options_;
};

}  // namespace stowline
