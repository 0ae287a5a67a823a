/*
 * Feeds ParseMountInfo a mountinfo table and checks that it sorts mount points into local disks
 * and remote file systems. It must decode octal escapes in paths and drop lines that lack the
 * separator or end inside an escape.
 */
#include <gtest/gtest.h>

#include "platform/MountTable.h"

namespace stowline {
namespace {

// Lines as the kernel writes them (proc(5)); paths escape space, tab,
// newline and backslash in octal.
constexpr char kTable[] =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "35 22 259:1 / /boot/efi rw,relatime shared:2 - vfat /dev/nvme0n1p1 rw\n"
    "40 22 0:35 / /media/ann/USB\\040Stick rw,nosuid shared:3 - exfat /dev/sdb1 rw\n"
    "41 22 0:36 / /mnt/share rw,relatime shared:4 - cifs //nas/share rw\n"
    "42 22 0:37 / /home/ann/remote rw shared:5 - fuse.sshfs ann@host: rw\n"
    "43 22 0:38 / /mnt/back\\134slash rw - nfs4 nas:/export rw\n"
    "44 22 0:5 / /proc rw,nosuid - proc proc rw\n"
    "45 22 0:21 / /tmp rw - tmpfs tmpfs rw\n"
    "broken line without the separator\n";

TEST(MountTableTest, DisksAndNetworkFileSystemsAreTold) {
  const MountPoints points = ParseMountInfo(kTable);
  // Only /boot/efi and the exfat mount count as local, and "\040" decodes to a space; the root,
  // proc and tmpfs mounts appear in neither set.
  EXPECT_EQ(points.local, (std::set<std::string>{"/boot/efi", "/media/ann/USB Stick"}));
  EXPECT_EQ(points.remote, (std::set<std::string>{"/mnt/share", "/home/ann/remote", "/mnt/back\\slash"}));
}

TEST(MountTableTest, AnEmptyOrTruncatedTableGivesNothing) {
  EXPECT_TRUE(ParseMountInfo("").local.empty());
  // The escape "\04" is cut short by the end of input, so even this one line yields no mount
  // point.
  const MountPoints points = ParseMountInfo("40 22 0:35 / /media/x\\04");
  EXPECT_TRUE(points.local.empty());
  EXPECT_TRUE(points.remote.empty());
}

}  // namespace
}  // namespace stowline
