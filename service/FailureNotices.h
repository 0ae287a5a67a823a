// Tells the user of scheduled backups about a run that failed, with a desktop
// notification: the scheduler notes each archiver it starts, and when one has
// ended it reads the result that run recorded in its configuration.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace stowline {

class FailureNotices {
 public:
  struct Notice {
    std::string summary;  // the configuration's name
    std::string body;     // the recorded status
  };
  using Sender = std::function<void(const Notice&)>;

  // `folder` is the application folder with its trailing "/"; `sender` shows
  // a notice (the desktop's notification service when not given).
  explicit FailureNotices(std::string folder, Sender sender = nullptr);

  // An archiver for configuration `number` was started at `time`.
  void Launched(pid_t pid, int32_t number, int64_t time);
  // These children have ended; each archiver among them whose run recorded a
  // failure worth a notice is reported.
  void Ended(const std::vector<pid_t>& pids);

  // What to tell about the configuration file at `path` after a run started
  // no earlier than `since`: nothing when the run recorded no result (it
  // could not start), succeeded, was stopped, or failed in a way that the
  // scheduler retries at the next tick (the retry reports it if it fails for
  // the last time).
  static std::optional<Notice> FailureOf(const std::string& path, int64_t since);

  // "[Notify] OnFailure=0" in the window settings file turns notices off.
  bool Enabled() const;

 private:
  struct Run {
    int32_t number;
    int64_t time;
  };
  std::string folder_;
  Sender sender_;
  std::map<pid_t, Run> running_;
};

}  // namespace stowline
