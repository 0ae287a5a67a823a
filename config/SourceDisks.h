// The mount points of the selected folders that sat on a file system of
// their own (a USB disk, a network share) when they were selected, kept in
// the configuration's section "[SourceDisks]" as lines of the folder's path
// and the mount point. A run reports such a folder when its file system is no
// longer mounted there, rather than archiving the empty mount point.
#pragma once

#include <map>
#include <string>

namespace stowline {

class SourceDisks {
 public:
  static constexpr const char* kSection = "SourceDisks";

  // Path of a selected folder to the mount point it was on.
  static std::map<std::string, std::string> Read(const std::string& configPath);
  // Brings the section in line with the file's selection: folders that left
  // it go, newly selected folders on a mount of their own are added, and a
  // folder already remembered keeps what it was selected on. A file that
  // needs no line keeps having no section. Never creates the file.
  static bool Remember(const std::string& configPath);

  // Why the selected folder `path` cannot be backed up now, "" when it can:
  // the path alone when it is missing, with the words for an absent disk when
  // its remembered mount point (`mountPoint`, "" when none) is not mounted.
  static std::string Problem(const std::string& path, const std::string& mountPoint);
};

}  // namespace stowline
