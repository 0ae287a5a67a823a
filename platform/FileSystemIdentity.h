// Which file system holds a folder: the disk or share it lives on, told by
// the file system's UUID where it has one, else by what is mounted where.
// A backup disk that is not plugged in leaves its mount point as an empty
// folder of the file system below; comparing identities tells the two apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/MountTable.h"

namespace stowline {

// The words that statuses, notices and the programs use for an absent backup disk.
inline constexpr char kDiskNotConnected[] = "the backup disk is not connected";

struct FileSystemIdentity {
  std::string uuid;        // empty when the file system has none that can be read
  std::string source;      // the mounted device or share ("/dev/sdb1", "nas:/export")
  std::string type;        // "ext4", "nfs4", ...
  std::string mountPoint;  // where it is mounted
};

// The file system that holds the existing folder `path`; nullopt when the
// path cannot be reached.
std::optional<FileSystemIdentity> IdentifyFileSystem(const std::string& path);

// The entry of `table` that holds the canonical path `path`, whose status
// call reported the device `major`:`minor`: the deepest mount point above the
// path, one of that device where there is one; nullptr when none is above it.
const MountEntry* MountHolding(const std::vector<MountEntry>& table, const std::string& path,
                               unsigned major, unsigned minor);

// Both identities name one file system: the same UUID when both have one,
// else the same source and type mounted at the same place.
bool IsSameFileSystem(const FileSystemIdentity& a, const FileSystemIdentity& b);

enum class DiskState {
  kUnchecked,     // nothing remembered to compare with
  kPresent,       // the remembered file system holds the folder (or would: the folder is missing from it)
  kNotConnected,  // the remembered file system is not mounted
  kOtherDisk,     // another file system is where the remembered one was
};

// How `remembered` relates to the file system that holds `folder` now.
DiskState CompareFileSystem(const FileSystemIdentity& remembered, const std::string& folder);

// Whether `ancestor` is a folder above `path` (not `path` itself).
bool IsPathBelow(const std::string& path, const std::string& ancestor);

}  // namespace stowline
