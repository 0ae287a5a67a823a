// The mount points of this process's mount namespace, as
// /proc/self/mountinfo lists them: disks and network file systems.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace stowline {

struct MountPoints {
  std::set<std::string> local;   // file systems on a device under /dev/
  std::set<std::string> remote;  // NFS, SMB, SSHFS and the like
};

// One line of the mount table.
struct MountEntry {
  unsigned major = 0, minor = 0;  // the device number the kernel reports for it
  std::string mountPoint;
  std::string type;    // "ext4", "nfs4", ...
  std::string source;  // "/dev/sdb1", "nas:/export", "tmpfs"
};

// Every well-formed line of mountinfo text, in the table's order (a later
// entry at the same mount point lies on top of an earlier one).
std::vector<MountEntry> ParseMountEntries(std::string_view table);
// The current table; empty when it cannot be read.
std::vector<MountEntry> ReadMountEntries();

// Parses mountinfo text; "/" itself is left out.
MountPoints ParseMountInfo(std::string_view table);
// The current table; empty when it cannot be read.
MountPoints ReadMountPoints();

}  // namespace stowline
