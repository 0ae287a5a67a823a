// The run lock of one configuration: held for the length of a backup or
// restore so that two runs of the same configuration never write the same
// archive, log or result at once. Runs of different configurations do not
// meet.
//
// The lock is an exclusive flock on a file of the runtime folder (RuntimeDir).
// The kernel drops it when its holder closes it or dies, so a killed run never
// leaves a stale lock. Locks exclude each other between processes and between
// threads of one process alike (each lock is an open file of its own).
//
//   std::unique_ptr<RunLock> lock = RunLock::TryAcquire(path, &status);
//   if (status == RunLock::Status::kBusy) ...  // another run holds it
#pragma once

#include <memory>
#include <string>

#include "platform/UniqueFd.h"

namespace stowline {

class RunLock {
 public:
  enum class Status {
    kAcquired,
    kBusy,    // a run of the configuration holds the lock
    kFailed,  // no lock could be had at all (runtime folder, file); see `error`
  };

  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock of the configuration file at `configurationPath` without
  // waiting; nullptr unless the status is kAcquired.
  static std::unique_ptr<RunLock> TryAcquire(const std::string& configurationPath,
                                             Status* status = nullptr,
                                             std::string* error = nullptr);

  // Whether a run of the configuration holds its lock right now. Only a hint
  // for a user interface: the answer may be outdated at once, and only
  // TryAcquire decides. Never disturbs a run that takes the lock meanwhile.
  static bool IsHeld(const std::string& configurationPath);

  // The lock file's name in the runtime folder: "run-" and a hash of the
  // configuration's canonical path, with the configuration number in front of
  // the hash when the file is named "<number>.slc", e.g. "run-7-<hash>.lock".
  // The path itself never becomes part of the name.
  static std::string FileName(const std::string& configurationPath);

 private:
  explicit RunLock(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace stowline
