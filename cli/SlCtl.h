// slctl: the configurations of the application folder, worked on through the
// engine from a terminal or a script.
//
//   slctl list | backup N | dates N | archives N | contents N DATE
//   slctl restore N DATE DIR [--overwrite=ask|all|none]
//   slctl restore-archive N ARCHIVE DIR [--overwrite=ask|all|none]
//
// Exit codes: 0 success, 1 the operation failed, 2 bad usage. A backup or
// restore of a configuration that another run holds ends at once with
// "Overall status: Backup is already running" and exit code 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/OverwritePrompt.h"
#include "engine/BackupTypes.h"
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

 private:
  int List();
  int Backup(const std::string& config);
  int Dates(const std::string& config);
  int Archives(const std::string& config);
  int Contents(const std::string& config, const std::string& date);
  int RestoreDate(const std::string& config, const std::string& date, const std::string& dir,
                  OverwritePrompt::Policy policy);
  int RestoreArchive(const std::string& config, const std::string& archive, const std::string& dir,
                     OverwritePrompt::Policy policy);

  // A DATE argument, or nullopt after saying what is wrong with it.
  std::optional<int64_t> DateArgument(const std::string& text);
  // The members of the configuration's restore date; false after a message.
  bool ListContents(const std::string& path, FileMap& files);
  // Lists, asks about existing files and restores the configuration at `path`.
  int ListAndRestore(const std::string& path, const std::string& dir, OverwritePrompt::Policy policy);
  // The path of configuration N, or "" with a message when there is none.
  std::string ConfigPathFor(const std::string& number);
  // Stop flag, status lock and, on a terminal, a progress line. The record
  // must stay where it is while an engine uses it.
  void PrepareRunControl(RunControl& control);
  int Finish(const std::string& status);

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  std::atomic<bool>& stop_;
  std::mutex textMutex_;
  bool interactive_;
  bool progress_;
  std::string appFolder_;
};

}  // namespace stowline
