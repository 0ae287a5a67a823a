// SLService: the scheduler. Starts SLArchive for every configuration that is
// due, every two minutes, until told to stop.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/NamedEvent.h"
#include "platform/ProfileNumber.h"
#include "service/CommandLine.h"
#include "service/SchedulerService.h"

namespace {

int TickMs() {
#ifdef STOWLINE_TEST_TICK_FROM_ENV
  // Only the test build of the program reads this; the shipped one always
  // waits two minutes.
  if (const char* text = std::getenv("STOWLINE_TEST_TICK_MS")) {
    int64_t ms = stowline::ParseProfileNumber(text);
    if (ms > 0 && ms <= 120000) return static_cast<int>(ms);
  }
#endif
  return 120000;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace stowline;
  CommandLine command(ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc)));

  // The stop event exists exactly while an instance runs.
  std::unique_ptr<NamedEvent> stop = NamedEvent::Open(kStopEventName);
  if (command.stop) {
    if (stop) stop->Set();
    return 0;
  }
  if (stop) return SchedulerService::kExitAlreadyRunning;
  stop.reset();

  SchedulerOptions options;
  options.service_mode = command.service_mode;
  options.tick_ms = TickMs();
  return SchedulerService(options).Run();
}
