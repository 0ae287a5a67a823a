// Where the programs find their files: the per-user application folder
// ($XDG_CONFIG_HOME/Quenwick/Stowline/, XDG_CONFIG_HOME defaulting to
// $HOME/.config) and the folder of the running program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stowline {

// The application folder with a trailing "/". With `create`, missing levels
// are made with mode 0700. Empty when the home folder cannot be found or a
// level cannot be created.
std::string ApplicationFolderPath(bool create);

// The folder of the running executable (from /proc/self/exe) with a trailing
// "/"; empty when it cannot be read.
std::string ProgramFolderPath();

// Names of the regular files (symbolic links to regular files included) in
// `folder` whose names end in `suffix`, compared without regard to ASCII case
// as Windows matches "*.slc". Sorted by name. Empty when the folder cannot be
// read.
std::vector<std::string> FolderFileNames(const std::string& folder, std::string_view suffix);

}  // namespace stowline
