// The plain-text log an engine operation leaves beside its configuration:
// INFO, LOG, SUMMARY and STATUS blocks, in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/BackupTypes.h"

namespace stowline {

struct RunLogContent {
  EngineMode mode = ModeBackup;
  std::string configurationName;
  int64_t startTime = 0;
  int64_t restoreDate = 0;
  std::string restoreFolder;
  std::string targetPath;
  std::vector<std::string> lines;
  // Backup summary.
  int filesConsidered = 0, filesArchived = 0, filesFailed = 0, filesSkipped = 0;
  int foldersArchived = 0;
  // Restore summary, present when the caller passed a file map.
  bool hasFileMap = false;
  int mapTotal = 0, mapRestored = 0;
  std::string status;
};

// The log text, one "\n" per line.
std::string FormatRunLog(const RunLogContent& content);

// "Y-m-d H:M:S" in local time.
std::string FormatLocalTime(int64_t seconds);

}  // namespace stowline
