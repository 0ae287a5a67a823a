// What a configuration remembers of the file system that holds its folder
// target, in its own section "[TargetDisk]": the UUID, source, type and mount
// point of that file system, and the target path they were taken for. A run
// checks the target against it before it writes anything, so that an empty
// mount point of an unplugged disk is never taken for the disk.
//
// A file without the section, or whose section names another path, is used
// as it is; the record is taken at the first successful run and whenever the
// target is set (desktop save, slctl create and edit).
#pragma once

#include <optional>
#include <string>

#include "platform/FileSystemIdentity.h"

namespace stowline {

class TargetDisk {
 public:
  static constexpr const char* kSection = "TargetDisk";
  // How the status of a run refused for another disk begins.
  static constexpr const char* kOtherDiskStatus = "Failure - Target directory is on another disk (";

  // kUnchecked when nothing is remembered for the target.
  using State = DiskState;

  // The record of the configuration file at `configPath`.
  static std::optional<TargetDisk> Read(const std::string& configPath);
  // Takes the record for `target` from the file system that holds it now.
  // False when the folder cannot be reached or the file not written (a
  // missing file is never created).
  static bool Remember(const std::string& configPath, const std::string& target);
  // Remember, unless the record is already one of `target`.
  static bool RememberIfNew(const std::string& configPath, const std::string& target);

  static State Check(const std::string& configPath, const std::string& target);
  // The run's status for a target in `state`; empty when it may be used.
  static std::string FailureText(State state, const std::string& target);
  // FailureText of Check.
  static std::string Refusal(const std::string& configPath, const std::string& target);

  std::string path;  // the target it was taken for, without a trailing "/"
  FileSystemIdentity fileSystem;
};

}  // namespace stowline
