/*
 * Forwards the folder lookup to the platform layer and builds configuration and log paths by
 * joining and cutting strings.
 */
#include "config/AppFolder.h"

#include "platform/AppDirs.h"

namespace stowline {

std::string ApplicationFolder(bool create) { return ApplicationFolderPath(create); }

std::string ConfigurationPath(const std::string& folder, const std::string& name) {
  return folder + name + ".slc";
}

// A dot counts only when it comes after the last slash: "/a.b/c" gives "/a.b/c.log", and
// "/x/7.slc" with restore gives "/x/7_restore.log".
std::string LogPath(const std::string& configurationPath, bool restore) {
  size_t dot = configurationPath.rfind('.');
  size_t slash = configurationPath.rfind('/');
  std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                         ? configurationPath
                         : configurationPath.substr(0, dot);
  return stem + (restore ? "_restore.log" : ".log");
}

}  // namespace stowline
