// The command line of the scheduler. The words are "service" (run as the
// system's service, here under systemd) and "Stop" (signal a running
// instance). A word counts when it is the whole of the arguments, or the whole
// rest of them after any "-" or "/", compared without regard to case; so
// "SLService service", "SLService -stop" and "SLService /STOP" count, and
// "SLService service now" is neither.
#pragma once

#include <string>
#include <vector>

namespace stowline {

struct CommandLine {
  bool service_mode = false;
  bool stop = false;
};

// `args` are the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace stowline
