// slctl: the configurations of the application folder, worked on through the
// engine from a terminal or a script.
//
//   slctl list | backup N [--accept-new-disk] | dates N | archives N | contents N DATE | find N PATTERN
//   slctl restore N DATE (DIR | --original) [--path P]... [--include PATTERN]...
//         [--overwrite=ask|all|none]
//   slctl restore-archive N ARCHIVE DIR [--overwrite=ask|all|none]
//   slctl create OPTIONS | edit N OPTIONS | show N | delete N | log N [--restore]
//   slctl verify N [DATE] | help [COMMAND]
//
// Exit codes: 0 success, 1 the operation failed, 2 bad usage (and then
// nothing was written). A backup or
// restore of a configuration that another run holds ends at once with
// "Overall status: Backup is already running" and exit code 1.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/ConfigOptions.h"
#include "cli/OverwritePrompt.h"
#include "config/BackupConfiguration.h"
#include "engine/BackupTypes.h"
#include "engine/RestoreSelection.h"
#include "engine/RunControl.h"

namespace stowline {

class SlCtl {
 public:
  SlCtl(std::istream& in, std::ostream& out, std::ostream& err, std::atomic<bool>& stop,
        bool interactive, bool progress);

  int Run(const std::vector<std::string>& args);

  // "1700000000" or "2023-11-14 22:13:20" (local time, as `dates` prints it).
  static std::optional<int64_t> ParseDate(const std::string& text);
  static void PrintUsage(std::ostream& out);
  // The help of one command; false when there is no such command.
  static bool PrintCommandHelp(const std::string& command, std::ostream& out);

 private:
  int List();
  int Backup(const std::string& config, bool acceptNewDisk);
  int Dates(const std::string& config);
  int Archives(const std::string& config);
  int Contents(const std::string& config, const std::string& date);
  int Find(const std::string& config, const std::string& pattern);
  // `dir` is ignored for a restore to the original location.
  int RestoreDate(const std::string& config, const std::string& date, const std::string& dir,
                  OverwritePrompt::Policy policy, const RestoreSelection& selection);
  int RestoreArchive(const std::string& config, const std::string& archive, const std::string& dir,
                     OverwritePrompt::Policy policy, const RestoreSelection& selection);

  int Create(const std::vector<std::string>& options);
  int Edit(const std::string& config, const std::vector<std::string>& options);
  int Show(const std::string& config);
  int Delete(const std::string& config);
  int Log(const std::string& config, bool restore);
  int Verify(const std::string& config, const std::string* date);
  int Prune(const std::string& config, bool dryRun);

  // Applies the options to `c` and saves it at `path`; `number` is the
  // configuration's own number (its name may stay its own).
  int SaveWithOptions(BackupConfiguration& c, const std::vector<std::string>& options,
                      const std::string& number, const std::string& path, bool created);
  // The password the options ask for into `c`; false after a message.
  bool ReadPassword(const ConfigOptions& options, BackupConfiguration& c, bool created);
  // The highest configuration number in the application folder (0: none).
  int64_t HighestNumber() const;
  // The number of another configuration named `name`, or "" when none is.
  std::string NumberWithName(const std::string& name, const std::string& except) const;
  // Tells the scheduler to read the configurations again.
  void SignalRestart();

  // A DATE argument, or nullopt after saying what is wrong with it.
  std::optional<int64_t> DateArgument(const std::string& text);
  // The members of the configuration's restore date; false after a message.
  bool ListContents(const std::string& path, FileMap& files);
  // Lists, asks about existing files and restores the selection of the
  // configuration at `path`.
  int ListAndRestore(const std::string& path, const std::string& dir, OverwritePrompt::Policy policy,
                     const RestoreSelection& selection);
  // Takes --path, --include and --original out of `rest`; false after a message.
  bool TakeSelection(std::vector<std::string>& rest, RestoreSelection& selection);
  // The path of configuration N, or "" with a message when there is none.
  std::string ConfigPathFor(const std::string& number);
  // Stop flag, status lock and, unless --quiet, the run's progress: one
  // updating line on a terminal, a plain line every few seconds otherwise.
  // The record must stay where it is while an engine uses it.
  void PrepareRunControl(RunControl& control);
  void ShowProgress(const RunControl& control, int percent);
  int Finish(const std::string& status);
  // Says in plain words when `status` is about the target's disk.
  void ExplainDisk(const std::string& status, std::ostream& out);
  // Remembers the disk that holds the folder target `target` of the
  // configuration at `path` now; false after a message when it cannot.
  bool AcceptTargetDisk(const std::string& path, const std::string& target);

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  std::atomic<bool>& stop_;
  std::mutex textMutex_;
  bool interactive_;
  bool progress_;
  bool quiet_ = false;
  std::chrono::steady_clock::time_point lastLine_{};
  std::string appFolder_;
};

}  // namespace stowline
