// The in-memory record of one configuration file. Settings are keyed by the
// decimal numbers of the desktop program's controls.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace stowline {

class Scrambler;

struct CloudSession {
  std::string sid;
  uint32_t seq = 0;
  bool hasSeq = false;
  std::vector<uint32_t> key;
  std::string uh;
};

struct BackupConfiguration {
  int number = 0;
  std::string name;                       // 1098
  int64_t full = 0, incremental = 0;      // 1053, 1057
  int64_t compressedArchive = 0;          // 1040
  int64_t createNewDirectory = 0;         // 1044
  std::string pattern;                    // 1035
  std::string targetDirectory;            // 1105
  int64_t targetKind = 0;                 // 1170: 0 folder, 1 FTP, 2 cloud, 3 rclone
  std::string userName;                   // 1168
  std::string password;                   // 1167, plain in memory
  int64_t compression = 2;                // 1042
  bool hasCompression = false;
  int64_t daily = 0, weekly = 0, monthly = 0;  // 1046, 1092, 1066
  int64_t startTime = 0;                  // 1081
  std::array<int64_t, 7> weekdays{};      // Sunday first
  std::array<int64_t, 31> monthDays{};    // day 1 first; day 31 is "31 (last)"
  std::string includePatterns, excludePatterns;  // 1055, 1050
  int64_t useRegularExpressions = 0;      // 1090
  int64_t dateCreation = 0, dateLastWrite = 0, dateLastAccess = 0;  // 1045, 1059, 1058
  int64_t after = 0, afterDate = 0, before = 0, beforeDate = 0;     // 1031, 1032, 1038, 1039
  int64_t olderThan = 0, olderCount = 0, newerThan = 0, newerCount = 0, ageUnit = 3;
  int64_t moreThan = 0, moreSize = 0, lessThan = 0, lessSize = 0, sizeUnit = 1;
  int64_t attrArchive = 2, attrHidden = 2, attrReadOnly = 2, attrCompressed = 2, attrSystem = 2;
  int64_t selectWithSubdirectories = 0;   // 1083
  std::string restoreTarget;              // 1192
  std::string restorePoint;               // 1181: seconds, or an archive's row text
  int64_t restoreFromArchive = 0;         // 1200
  std::map<std::string, int> selection;   // path -> 3 (with subfolders) or 2
  int64_t lastRunDate = 0;
  std::string lastResult;
  int failureCount = 0;
  std::vector<std::pair<int64_t, std::string>> backupDates;
  CloudSession session;
  // Section "Retention": a new full backup every `fullEvery` days (0 never),
  // keep the last `keepSets` backup sets (0 all) and sets younger than
  // `keepDays` days (0 no limit). A file without the section reads as zeros
  // and is saved without it.
  int64_t fullEvery = 0, keepSets = 0, keepDays = 0;
  bool hasRetention = false;

  // The values a new configuration shows, created at `now`.
  static BackupConfiguration NewConfiguration(std::time_t now);
  // The values the engine takes for missing keys.
  static BackupConfiguration EngineDefaults();

  // Reads every key; a missing key keeps the value of `defaults`. An empty
  // value empties a text and keeps the default of a number.
  static BackupConfiguration Load(const std::string& path, const Scrambler& scrambler,
                                  const BackupConfiguration& defaults);
  // Writes every setting (a new file in the desktop program's key order),
  // rewrites "Selection", writes 1200 only when set, and the cloud session
  // for a cloud target or when one is held. Creates the file (mode 0600)
  // when missing; keys already there keep their places.
  bool Save(const std::string& path, const Scrambler& scrambler) const;

  // The zlib level for key 1042.
  int CompressionLevel() const;
};

}  // namespace stowline
