#include "service/SchedulerService.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/AppDirs.h"
#include "platform/NamedEvent.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"
#include "service/FailureNotices.h"
#include "service/LocalTime.h"
#include "service/ScheduleList.h"

namespace stowline {

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Log(const std::string& text) { std::fprintf(stderr, "SLService: %s\n", text.c_str()); }

// SIGTERM and SIGINT are the stop and shutdown controls; SIGCHLD says an
// archiver ended. All three are blocked and read from a descriptor, so no work
// runs in a signal handler.
UniqueFd BlockControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGCHLD);
  if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return UniqueFd();
  return UniqueFd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

}  // namespace

int SchedulerService::Run() {
  UniqueFd signals = BlockControlSignals();
  if (!signals.Valid()) {
    Log(std::string("cannot watch signals: ") + std::strerror(errno));
    return kExitFailed;
  }

  NamedEvent::CreateStatus status;
  std::string error;
  std::unique_ptr<NamedEvent> stop = NamedEvent::Create(kStopEventName, true, &status, &error);
  std::unique_ptr<NamedEvent> restart;
  if (stop) restart = NamedEvent::Create(kRestartEventName, false, &status, &error);
  if (!stop || !restart) {
    // Another instance that started at the same moment won the event.
    if (status == NamedEvent::CreateStatus::kAlreadyExists) return kExitAlreadyRunning;
    Log("cannot create the named events: " + error);
    return kExitFailed;
  }

  Spawner spawner;
  const std::string folder = ApplicationFolderPath(false);
  FailureNotices notices(folder);
  const std::string archiver = ProgramFolderPath() + "SLArchive";
  auto launch = [&](int32_t number) {
    std::string why;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const pid_t pid = spawner.StartDetached(archiver, {std::to_string(number)}, &why);
    if (pid > 0) {
      notices.Launched(pid, number, now);
      return true;
    }
    Log(why);
    return false;
  };
  ScheduleList list(folder, launch);
  SystemLocalTime zone;
  if (options_.service_mode) Log("running");

  list.Build();
  bool relaunch = false;
  // An archiver that ended has recorded its result: a run that outlasted a
  // tick is judged (and retried) on what it recorded, not on the
  // "not completed" the list read while it ran.
  bool ended = false;
  auto reap = [&] {
    std::vector<pid_t> pids = spawner.ReapExited();
    if (!pids.empty()) ended = true;
    notices.Ended(pids);
  };
  int64_t deadline = SteadyMs() + options_.tick_ms;
  std::array<NamedEvent*, 2> events = {stop.get(), restart.get()};
  for (;;) {
    const int64_t left = deadline - SteadyMs();
    const int r = NamedEvent::WaitAny(events, left > 0 ? static_cast<int>(left) : 0,
                                      signals.Get());
    if (r == 0) break;
    if (r == 1) {
      list.Build();
      deadline = SteadyMs() + options_.tick_ms;
    } else if (r == 2) {
      struct signalfd_siginfo info;
      bool unsignalled_stop = false;
      while (::read(signals.Get(), &info, sizeof info) == sizeof info) {
        // The stop event also tells running archivers to stop.
        if ((info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) && !stop->Set())
          unsignalled_stop = true;
      }
      reap();
      if (unsignalled_stop) break;
    } else if (r == NamedEvent::kWaitTimeout) {
      reap();
      if (relaunch || ended) list.Build();
      ended = false;
      relaunch = list.EvaluateAll(static_cast<int64_t>(std::time(nullptr)), zone);
      reap();
      deadline = SteadyMs() + options_.tick_ms;
    } else {
      // A failed wait is simply repeated; the pause keeps a persistent
      // failure from spinning.
      ::usleep(100 * 1000);
    }
  }
  list.Clear();
  if (options_.service_mode && spawner.Running() > 0) {
    // The stop event is set, so the archivers are ending as interrupted.
    std::vector<pid_t> ended;
    if (!spawner.WaitAll(options_.stop_grace_ms, &ended)) Log("archivers still running at exit");
    // A run that failed on its own just before the stop is still told.
    notices.Ended(ended);
  }
  if (options_.service_mode) Log("stopped");
  return kExitOk;
}

}  // namespace stowline
