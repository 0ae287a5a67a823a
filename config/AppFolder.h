// The application folder and the names of the files it holds.
#pragma once

#include <string>

namespace stowline {

// Base name of the desktop program's scratch configuration.
inline constexpr const char* kTemporaryName = "~temporary~";

// $XDG_CONFIG_HOME/Quenwick/Stowline/ (XDG_CONFIG_HOME defaults to
// $HOME/.config), always with the trailing "/". With `create`, both levels are
// made with mode 0700 when missing. Empty when no folder can be had.
std::string ApplicationFolder(bool create);

// folder + name + ".slc", where name is a configuration number or kTemporaryName.
std::string ConfigurationPath(const std::string& folder, const std::string& name);
// The configuration path with its last extension replaced by ".log" or "_restore.log".
std::string LogPath(const std::string& configurationPath, bool restore);

}  // namespace stowline
