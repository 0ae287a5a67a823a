// Turns a failed rclone command into the run's status text. The text names
// what the user can do about it and ends with rclone's own error line;
// failures that may pass by themselves (a network down, a server that went
// away) use the texts that the scheduler retries.
#pragma once

#include <string>

#include "targets/RcloneProcess.h"

namespace stowline {

enum class RcloneFailureKind {
  kNetwork,
  kNotConfigured,
  kConfigLocked,
  kAuthentication,
  kFull,
  kMissing,
  kOther,
};

// What the step that failed was doing; it picks the retried text.
enum class RclonePhase { kConnect, kOpen, kUpload, kClose, kDelete };

RcloneFailureKind ClassifyRcloneFailure(int exitCode, const std::string& errorLine);

// "Failure - ..." for `result` of a command that failed during `phase`.
std::string RcloneFailureText(RclonePhase phase, const RcloneResult& result);

}  // namespace stowline
