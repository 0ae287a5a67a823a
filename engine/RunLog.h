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
  // Backup summary.
  int filesConsidered = 0, filesArchived = 0, filesFailed = 0, filesSkipped = 0;
  int foldersArchived = 0, foldersFailed = 0;
  int archivesRemoved = 0;  // old backup sets' archives the keep rules removed
  // Restore summary, present when the caller passed a file map.
  bool hasFileMap = false;
  int mapTotal = 0, mapRestored = 0;
  std::string status;
};

// The log text, one "\n" per line: the head up to the LOG heading, then the
// logged lines (each as NormalizeLogLine makes it), then the tail from the
// summary on.
std::string FormatRunLogHead(const RunLogContent& content);
std::string FormatRunLogTail(const RunLogContent& content);
// Carriage returns become line feeds, doubled line feeds collapse, and the
// line ends with exactly one line feed.
std::string NormalizeLogLine(const std::string& line);

// "Y-m-d H:M:S" in local time.
std::string FormatLocalTime(int64_t seconds);

}  // namespace stowline
