// The operations of the rclone target on whole files, one rclone command
// each, and what the target remembers between them: the listing of the
// target folder (read once by Connect and used until a change makes it
// stale) and the free space the remote reported.
//
// Paths are rclone paths, "remote:folder/name". They are passed after "--",
// so no name can be taken for a flag, whatever characters it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "targets/RcloneFailure.h"

namespace stowline {

struct RcloneEntry {
  std::string name;
  uint64_t size = 0;
  bool isFile = false;
};

class RcloneRemote {
 public:
  // Below this much reported free space no archive is started.
  static constexpr uint64_t kMinimumFreeBytes = 1u << 20;

  // The folder of `path` ("remote:a/b" for "remote:a/b/c.zip") and its name.
  static std::string ParentOf(const std::string& path);
  static std::string NameOf(const std::string& path);

  // Lists `folder` (a missing folder lists empty). False with the status
  // text in `error`; a failure during `phase`.
  bool List(const std::string& folder, std::vector<RcloneEntry>& entries, RclonePhase phase,
            std::string& error);
  // The size of the file `path`: from the listing when it is fresh.
  bool Size(const std::string& path, uint64_t& size, std::string& error);
  bool Move(const std::string& from, const std::string& to, std::string& error);
  // Removing a file that is not there succeeds.
  bool Delete(const std::string& path, std::string& error);
  // False with the status text when the remote reports less free space
  // than an archive needs to begin. Asked once; remotes that do not report
  // free space pass.
  bool CheckFreeSpace(const std::string& folder, std::string& error);
  // The listing no longer tells what the folder holds.
  void Forget() { listed_.reset(); }

 private:
  struct Listing {
    std::string folder;
    std::vector<RcloneEntry> entries;
  };
  std::optional<Listing> listed_;
  bool freeSpaceChecked_ = false;
};

// Parses lsjson's output; false when it is no list of entries.
bool ParseRcloneListing(const std::string& json, std::vector<RcloneEntry>& entries);

}  // namespace stowline
