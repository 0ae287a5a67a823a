// Runs the real slctl binary for tests, in the environment of the test
// process (EngineScratch sets the application and runtime folders).
#pragma once

#include <map>
#include <string>

#include "engine/EngineTestSupport.h"

namespace stowline::testing {

inline const std::string kSlCtl = STOWLINE_BINARY_DIR "/cli/slctl";

// `input` reaches standard input through printf: "%" and "\" in it are printf's.
inline CommandResult SlCtlRun(const std::string& args, const std::string& input = "") {
  std::string command = Quote(kSlCtl) + " " + args;
  if (!input.empty()) command = "printf " + Quote(input) + " | " + command;
  else command += " < /dev/null";
  return RunCommand(command);
}

// Relative path to content of every file below `root`.
inline std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) out[fs::relative(it->path(), root).string()] = ReadFile(it->path().string());
  return out;
}

inline std::string FirstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

}  // namespace stowline::testing
