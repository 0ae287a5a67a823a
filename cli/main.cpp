// slctl: the Stowline configurations from the command line.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <iostream>

#include "cli/SlCtl.h"

namespace {

std::atomic<bool> g_stop{false};

// Only stores the flag that is handed to SlCtl below.
void RequestStop(int) { g_stop.store(true); }

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  // Zero-initialised, so no flags such as SA_RESTART are set and blocking calls return with EINTR
  // when a signal arrives.
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
  // The last two arguments tell whether standard input and standard error are terminals.
  stowline::SlCtl tool(std::cin, std::cout, std::cerr, g_stop, ::isatty(STDIN_FILENO) != 0,
                       ::isatty(STDERR_FILENO) != 0);
  return tool.Run(args);
}
