/*
 * Tests the mount-table helpers. ParseMountEntries reads mount-table text, and MountHolding picks
 * the entry holding a path given the path's device numbers. IsPathBelow and IsSameFileSystem
 * compare paths and identities. IdentifyFileSystem is checked on a loop-mounted disk image made
 * for the test.
 */
#include <gtest/gtest.h>

#include "platform/FileSystemIdentity.h"
#include "tests/LoopImage.h"

namespace stowline {
namespace {

using namespace stowline::testing;

// Lines follow the /proc/self/mountinfo layout: ids, major:minor device, root, mount point,
// options, optional fields, "-", type, source and super options. /mnt/usb is mounted twice, entry
// 42 on top of entry 41.
constexpr char kTable[] =
    "22 1 259:2 / / rw shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "30 22 259:3 / /home rw shared:2 - ext4 /dev/nvme0n1p3 rw\n"
    "40 22 8:17 / /media/ann/USB\\040Stick rw shared:3 - exfat /dev/sdb1 rw\n"
    "41 22 8:33 / /mnt/usb rw shared:4 - ext4 /dev/sdc1 rw\n"
    "42 41 8:49 / /mnt/usb rw shared:5 - ext4 /dev/sdd1 rw\n"
    "43 22 0:40 / /srv/pool rw shared:6 - btrfs /dev/sde1 rw\n"
    "44 22 0:41 / /mnt/nas rw shared:7 - nfs4 nas:/export rw\n";

// Each case gives the device numbers a stat of the path would report. "/homework" only shares a
// string prefix with "/home". The bare "USB Stick" mount point, with the root's device 259:2,
// resolves to the root. The btrfs path is matched to /srv/pool although its device 0:57 appears
// nowhere in the table.
TEST(FileSystemIdentityTest, TheDeepestMountAboveAPathHoldsIt) {
  const std::vector<MountEntry> table = ParseMountEntries(kTable);
  const struct {
    const char* path;
    unsigned major, minor;
    const char* source;  // nullptr: none
  } cases[] = {
      {"/etc", 259, 2, "/dev/nvme0n1p2"},
      {"/home/ann/backup", 259, 3, "/dev/nvme0n1p3"},
      {"/homework", 259, 2, "/dev/nvme0n1p2"},  // a longer name is not below /home
      {"/media/ann/USB Stick/b", 8, 17, "/dev/sdb1"},
      // An empty mount point: the file system below holds it.
      {"/media/ann/USB Stick", 259, 2, "/dev/nvme0n1p2"},
      {"/mnt/usb/backup", 8, 49, "/dev/sdd1"},  // mounted over another: the top one
      {"/mnt/usb/backup", 8, 33, "/dev/sdc1"},  // the device says which
      {"/srv/pool/sub/volume", 0, 57, "/dev/sde1"},  // a btrfs subvolume's own device number
      {"/mnt/nas/x", 0, 41, "nas:/export"},
      {"relative/path", 259, 2, nullptr},
  };
  // A null source marks a case where no entry may be returned, here a relative path.
  for (const auto& c : cases) {
    const MountEntry* entry = MountHolding(table, c.path, c.major, c.minor);
    if (c.source == nullptr) {
      EXPECT_EQ(entry, nullptr) << c.path;
    } else {
      ASSERT_NE(entry, nullptr) << c.path;
      EXPECT_EQ(entry->source, c.source) << c.path;
    }
  }
}

TEST(FileSystemIdentityTest, PathsBelowAndSameFileSystems) {
  const struct {
    const char* path;
    const char* ancestor;
    bool below;
  } paths[] = {
      {"/mnt/usb", "/", true},       {"/mnt/usb", "/mnt", true},   {"/mnt/usb", "/mnt/usb", false},
      {"/mnt/usb2", "/mnt/usb", false}, {"/", "/", false},          {"/mnt", "/mnt/usb", false},
  };
  // Below means strictly below at a "/" boundary: a path is not below itself, and "/mnt/usb2" is
  // not below "/mnt/usb".
  for (const auto& p : paths) EXPECT_EQ(IsPathBelow(p.path, p.ancestor), p.below) << p.path << " " << p.ancestor;

  // When both sides have a UUID, it decides alone; when the other side has none, both source and
  // mount point must match.
  const FileSystemIdentity disk{"1111", "/dev/sdb1", "ext4", "/mnt/usb"};
  const struct {
    FileSystemIdentity other;
    bool same;
  } identities[] = {
      {{"1111", "/dev/sdc1", "ext4", "/media/usb"}, true},  // plugged in elsewhere: the UUID tells
      {{"2222", "/dev/sdb1", "ext4", "/mnt/usb"}, false},   // another disk at the same place
      {{"", "/dev/sdb1", "ext4", "/mnt/usb"}, true},        // no UUID to compare: what is mounted where
      {{"", "/dev/sdb1", "ext4", "/mnt"}, false},
      {{"", "/dev/sda2", "ext4", "/mnt/usb"}, false},
  };
  for (const auto& i : identities) EXPECT_EQ(IsSameFileSystem(disk, i.other), i.same) << i.other.source;
}

TEST(FileSystemIdentityTest, ALoopDiskIsKnownByItsUuidAndGoneWhenUnmounted) {
  // The test is skipped, with the reason printed, where a loop image cannot be set up.
  if (std::string why = LoopImage::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  ScratchDir dir("fsid");
  const std::string uuid = "5d3c7a7e-1b2f-4c8e-9a61-0f3e2d9c4b71";
  LoopImage image(dir / "disk.img", dir / "mnt", uuid);
  const std::optional<FileSystemIdentity> below = IdentifyFileSystem(dir.Path());
  ASSERT_TRUE(below);
  ASSERT_TRUE(image.Mount());
  fs::create_directories(dir / "mnt/backup");
  // A trailing slash must not change the answer.
  for (const std::string& path : {dir / "mnt", dir / "mnt/backup", dir / "mnt/backup/"}) {
    const std::optional<FileSystemIdentity> fs = IdentifyFileSystem(path);
    ASSERT_TRUE(fs) << path;
    EXPECT_EQ(fs->uuid, uuid) << path;
    EXPECT_EQ(fs->type, "ext4");
    EXPECT_EQ(fs->mountPoint, fs::canonical(dir / "mnt").string());
    EXPECT_FALSE(IsSameFileSystem(*fs, *below));
  }
  ASSERT_TRUE(image.Unmount());
  const std::optional<FileSystemIdentity> empty = IdentifyFileSystem(dir / "mnt");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(IsSameFileSystem(*empty, *below));
  // The folder was made on the image, so after unmounting it no longer exists and identifying it
  // gives nullopt; the empty mount point now belongs to the file system below.
  EXPECT_FALSE(IdentifyFileSystem(dir / "mnt/backup"));
}

}  // namespace
}  // namespace stowline
