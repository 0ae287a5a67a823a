#include "platform/FileSystemIdentity.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>

namespace stowline {

namespace {

std::optional<std::string> Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The name of the link in /dev/disk/by-uuid that points at the block device
// `device`; udev keeps these links for every file system it has probed.
std::string UuidFromLinks(dev_t device) {
  constexpr char kFolder[] = "/dev/disk/by-uuid/";
  std::unique_ptr<DIR, DirCloser> dir(::opendir(kFolder));
  if (!dir) return "";
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    const std::string link = std::string(kFolder) + entry->d_name;
    if (::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) return entry->d_name;
  }
  return "";
}

// The UUID in the superblock of the block device `source`, read through
// libblkid. Needs read access to the device, which only some users have;
// without udev's links it is the only way to the UUID.
std::string UuidFromSuperblock(const std::string& source) {
  std::unique_ptr<blkid_struct_probe, decltype(&::blkid_free_probe)> probe(
      ::blkid_new_probe_from_filename(source.c_str()), &::blkid_free_probe);
  if (!probe) return "";
  ::blkid_probe_enable_superblocks(probe.get(), 1);
  ::blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID);
  if (::blkid_do_safeprobe(probe.get()) != 0) return "";
  const char* uuid = nullptr;
  if (::blkid_probe_lookup_value(probe.get(), "UUID", &uuid, nullptr) != 0 || uuid == nullptr) return "";
  return uuid;
}

std::string UuidOf(const MountEntry& entry) {
  if (entry.source.rfind("/dev/", 0) != 0) return "";
  struct stat st;
  if (::stat(entry.source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return "";
  std::string uuid = UuidFromLinks(st.st_rdev);
  return uuid.empty() ? UuidFromSuperblock(entry.source) : uuid;
}

}  // namespace

bool IsPathBelow(const std::string& path, const std::string& ancestor) {
  if (ancestor == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
         path[ancestor.size()] == '/';
}

const MountEntry* MountHolding(const std::vector<MountEntry>& table, const std::string& path,
                               unsigned major, unsigned minor) {
  const MountEntry* best = nullptr;
  const MountEntry* bestOfDevice = nullptr;
  auto deeper = [](const MountEntry* current, const MountEntry& entry) {
    // At the same depth the later entry lies on top.
    return current == nullptr || entry.mountPoint.size() >= current->mountPoint.size();
  };
  for (const MountEntry& entry : table) {
    if (entry.mountPoint != path && !IsPathBelow(path, entry.mountPoint)) continue;
    if (deeper(best, entry)) best = &entry;
    if (entry.major == major && entry.minor == minor && deeper(bestOfDevice, entry)) bestOfDevice = &entry;
  }
  // Some file systems (btrfs subvolumes) report other device numbers than
  // the table; the deepest mount above the path holds it then.
  return bestOfDevice != nullptr ? bestOfDevice : best;
}

std::optional<FileSystemIdentity> IdentifyFileSystem(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const std::optional<std::string> canonical = Canonical(path);
  if (!canonical) return std::nullopt;
  const std::vector<MountEntry> table = ReadMountEntries();
  const MountEntry* entry = MountHolding(table, *canonical, major(st.st_dev), minor(st.st_dev));
  if (entry == nullptr) return std::nullopt;
  FileSystemIdentity identity;
  identity.uuid = UuidOf(*entry);
  identity.source = entry->source;
  identity.type = entry->type;
  identity.mountPoint = entry->mountPoint;
  return identity;
}

bool IsSameFileSystem(const FileSystemIdentity& a, const FileSystemIdentity& b) {
  if (!a.uuid.empty() && !b.uuid.empty()) return a.uuid == b.uuid;
  return a.source == b.source && a.type == b.type && a.mountPoint == b.mountPoint;
}

DiskState CompareFileSystem(const FileSystemIdentity& remembered, const std::string& folder) {
  if (const std::optional<FileSystemIdentity> now = IdentifyFileSystem(folder)) {
    if (IsSameFileSystem(remembered, *now)) return DiskState::kPresent;
    // The file system below the mount point holds the folder: nothing is
    // mounted there.
    if (IsPathBelow(remembered.mountPoint, now->mountPoint)) return DiskState::kNotConnected;
    return DiskState::kOtherDisk;
  }
  // No such folder: it may be gone from a disk that is there, or with its disk.
  const std::optional<FileSystemIdentity> there = IdentifyFileSystem(remembered.mountPoint);
  if (!there) return DiskState::kNotConnected;
  if (IsSameFileSystem(remembered, *there)) return DiskState::kPresent;
  return there->mountPoint == remembered.mountPoint ? DiskState::kOtherDisk : DiskState::kNotConnected;
}

}  // namespace stowline
