#include "config/AppFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace stowline {

namespace {

bool MakeLevel(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ApplicationFolder(bool create) {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/') base = xdg;
  else if (home && home[0] == '/') base = std::string(home) + "/.config";
  else return "";
  if (create && !MakeLevel(base)) return "";
  std::string company = base + "/Quenwick";
  std::string folder = company + "/Stowline";
  if (create && (!MakeLevel(company) || !MakeLevel(folder))) return "";
  return folder + "/";
}

std::string ConfigurationPath(const std::string& folder, const std::string& name) {
  return folder + name + ".slc";
}

std::string LogPath(const std::string& configurationPath, bool restore) {
  size_t dot = configurationPath.rfind('.');
  size_t slash = configurationPath.rfind('/');
  std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                         ? configurationPath
                         : configurationPath.substr(0, dot);
  return stem + (restore ? "_restore.log" : ".log");
}

}  // namespace stowline
