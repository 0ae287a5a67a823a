// The mount points of this process's mount namespace, as
// /proc/self/mountinfo lists them: disks and network file systems.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace stowline {

struct MountPoints {
  std::set<std::string> local;   // file systems on a device under /dev/
  std::set<std::string> remote;  // NFS, SMB, SSHFS and the like
};

// Parses mountinfo text; "/" itself is left out.
MountPoints ParseMountInfo(std::string_view table);
// The current table; empty when it cannot be read.
MountPoints ReadMountPoints();

}  // namespace stowline
