// SLArchive's command-line contract: exactly one argument naming a
// configuration in the application folder; one backup; exit code 0.
#pragma once

#include <string>

namespace stowline {

// The configuration path for the argument, cut to 259 UTF-16 units; empty
// when the argument is not a plain file name (it may not reach outside the
// application folder) or no application folder can be had.
std::string ArchiverConfigurationPath(const std::string& argument, const std::string& appFolder);

// Runs the archiver for argv; always returns 0.
int RunArchiver(int argc, char** argv);

}  // namespace stowline
