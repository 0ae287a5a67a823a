// Local staging files of the cloud target: an archive is written to one and
// uploaded once it is complete. They live in the temporary folder ($TMPDIR,
// else /tmp) as "stowline0001.zip" to "stowline0064.zip".
//
// The temporary folder is shared with other users, so a name is only ever
// taken by creating the file exclusively (no link is followed, mode 0600),
// and the clean-up of files left by interrupted runs removes only regular
// files of this user with exactly such a name, never through a link.
#pragma once

#include <ctime>
#include <string>

namespace stowline {

class CloudStaging {
 public:
  static constexpr int kMaxFiles = 100;
  static constexpr time_t kMaxAgeSeconds = 172800;  // 48 hours

  // $TMPDIR when it names an existing folder, else "/tmp"; no trailing "/".
  static std::string Folder();
  // True for "stowline%04x.zip" with a number from 1 to kMaxFiles.
  static bool IsStagingName(const std::string& name);
  // Removes this user's staging files in `folder` last written more than
  // kMaxAgeSeconds before `now`.
  static void RemoveOld(const std::string& folder, time_t now);
  // Removes old staging files, then creates the first free staging file.
  // Returns its descriptor, open for reading and writing, and its path; -1
  // and an empty path when all names are taken or the folder is unusable.
  static int Create(const std::string& folder, std::string& path);
  // Removes `path` if it is still a staging file of ours; true when gone.
  static bool Remove(const std::string& path);
};

}  // namespace stowline
