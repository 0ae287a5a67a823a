/*
 * Builds the text of a run log in parts: FormatRunLogHead writes the INFO block and the LOG
 * heading, NormalizeLogLine shapes each logged line, and FormatRunLogTail writes the SUMMARY and
 * STATUS blocks. All take their figures from one RunLogContent, and the mode decides which lines
 * appear.
 */
#include "engine/RunLog.h"

#include <ctime>

namespace stowline {

std::string NormalizeLogLine(const std::string& text) {
  std::string line = text;
  // Carriage returns are turned into line feeds first, so a "\r\n" ending becomes "\n\n" and is
  // then collapsed.
  for (char& c : line)
    if (c == '\r') c = '\n';
  std::string out;
  out.reserve(line.size() + 1);
  for (size_t i = 0; i < line.size(); ++i) {
    out.push_back(line[i]);
    // Only the second of each adjacent pair is skipped: "a\n\n" becomes "a\n", while "\n\n\n"
    // becomes "\n\n".
    if (line[i] == '\n' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
  }
  // An empty input becomes a single "\n".
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  return out;
}

std::string FormatLocalTime(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  char buffer[64] = "";
  // When localtime_r fails the buffer stays empty, so the date is written as an empty string.
  if (localtime_r(&t, &local) != nullptr) std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

std::string FormatRunLogHead(const RunLogContent& c) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  line("---------------- INFO -----------------");
  line("Configuration name: " + c.configurationName);
  line("Date: " + FormatLocalTime(c.startTime));
  if (c.mode == ModeRestore) {
    line("Restore from date: " + FormatLocalTime(c.restoreDate));
    line("Restore to directory: " + c.restoreFolder);
  }
  // A verification or other mode gets neither the restore lines nor the target line.
  if (c.mode == ModeBackup) line("Target directory: " + c.targetPath);
  line("----------------- LOG -----------------");
  return out;
}

std::string FormatRunLogTail(const RunLogContent& c) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  if (c.mode == ModeBackup) {
    line("--------------- SUMMARY ---------------");
    line("Total files: " + std::to_string(c.filesConsidered));
    line("Files archived: " + std::to_string(c.filesArchived));
    line("Files failed: " + std::to_string(c.filesFailed));
    line("Files skipped: " + std::to_string(c.filesSkipped));
    // Filtered-out files are not counted directly but derived: 10 considered, 2 skipped, 6
    // archived and 1 failed leave 1 filtered out.
    line("Files filtered out: " + std::to_string(c.filesConsidered - c.filesSkipped -
                                                 c.filesArchived - c.filesFailed));
    line("Folders archived: " + std::to_string(c.foldersArchived));
    line("Folders failed: " + std::to_string(c.foldersFailed));
    line("Archives removed: " + std::to_string(c.archivesRemoved));
  }
  // Without a file map a restore has no SUMMARY block, only STATUS.
  if (c.mode == ModeRestore && c.hasFileMap) {
    line("--------------- SUMMARY ---------------");
    line("Total files: " + std::to_string(c.mapTotal));
    line("Files restored: " + std::to_string(c.mapRestored));
    // Every mapped file that was not restored counts as skipped.
    line("Files skipped: " + std::to_string(c.mapTotal - c.mapRestored));
  }
  line("--------------- STATUS ----------------");
  line("Overall status: " + c.status);
  return out;
}

}  // namespace stowline
