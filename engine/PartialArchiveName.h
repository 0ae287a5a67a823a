// The names under which a backup run writes its archive and volumes until
// they are complete. A name carries the final name, so it follows the
// configuration's pattern, plus a suffix that names the configuration:
//
//   PartialArchiveName p("/home/u/.config/Quenwick/Stowline/7.slc", "Backup \\YYYY");
//   p.For("/t/Backup 2026.zip")         -> "/t/Backup 2026.zip.stowline-7.partial"
//   p.IsLeftover("Backup 2025.z01.stowline-7.partial") -> true
//   p.IsLeftover("Backup 2025.zip.stowline-8.partial") -> false (another configuration)
//
// No such name ends in ".zip", so listings of archives never take one for a
// backup, and a run removes only leftovers of its own configuration.
#pragma once

#include <string>

namespace stowline {

class PartialArchiveName {
 public:
  PartialArchiveName(const std::string& configurationPath, const std::string& pattern);

  // The temporary name of the archive or volume file `finalPath`.
  std::string For(const std::string& finalPath) const { return finalPath + suffix_; }
  // True for a file name (no folder) that this configuration's runs write
  // while an archive or one of its volumes is unfinished.
  bool IsLeftover(const std::string& fileName) const;
  const std::string& suffix() const { return suffix_; }

 private:
  std::string suffix_;
  std::string wildcard_;  // the archive and its volumes: "Backup ????.z??"
};

}  // namespace stowline
