// One run of the rclone program. rclone is started from an argument vector
// (never through a shell), found on PATH, with flags that forbid every
// prompt: standard input is a socket only when the command reads data
// (rcat), /dev/null otherwise, and "--ask-password=false" keeps an encrypted
// configuration without its password from waiting for one. Standard output
// is a socket read by the owner; standard error goes to an anonymous memory
// file, so a talkative rclone can never block on it, and is read when the
// process has ended.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace stowline {

inline constexpr const char* kRcloneMissingText =
    "rclone is not installed; install the rclone package";

// What a finished command left: its exit status (rclone's own codes, or 128
// plus the signal that ended it), what it printed and its last error line.
struct RcloneResult {
  int exitCode = -1;
  std::string output;
  std::string errorLine;
};

class RcloneProcess {
 public:
  // Starts "rclone <common flags> <args>". With `feedInput` the command reads
  // its data from Write. Null with `error` set when rclone cannot start
  // (kRcloneMissingText when it is not on PATH).
  static std::unique_ptr<RcloneProcess> Start(const std::vector<std::string>& args, bool feedInput,
                                              std::string& error);
  // Runs a command to its end and collects at most `outputLimit` bytes of
  // its output. False with `error` set when it could not start.
  static bool Run(const std::vector<std::string>& args, RcloneResult& result, std::string& error,
                  size_t outputLimit = 64u << 20);
  // The rclone program on PATH, or "" when there is none.
  static std::string ProgramPath();
  // The flags every command gets ahead of its own.
  static std::vector<std::string> CommonFlags();

  RcloneProcess(const RcloneProcess&) = delete;
  RcloneProcess& operator=(const RcloneProcess&) = delete;
  // A process still running is stopped.
  ~RcloneProcess();

  // Sends all `size` bytes to the command's input; false once it is gone.
  bool Write(const void* buffer, size_t size);
  // Ends the input, so the command sees the end of its data.
  void CloseInput();
  // Fills `buffer` from the command's output unless it ends first; returns
  // the count (0 at the end or on failure).
  size_t Read(void* buffer, size_t size);
  // Waits for the end and returns the exit status.
  int Wait();
  // Stops the command: asked first, killed if it does not end within a
  // moment. Returns at once when it has already ended.
  void Stop();
  // The last line rclone wrote as an error, without its time stamp (after Wait).
  std::string ErrorLine() const;

 private:
  RcloneProcess() = default;

  pid_t pid_ = -1;
  int status_ = -1;
  UniqueFd input_;
  UniqueFd output_;
  UniqueFd errors_;
};

// The last meaningful error line of rclone's standard error text.
std::string RcloneErrorLine(const std::string& text);

}  // namespace stowline
