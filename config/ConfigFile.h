// Reading and writing single values of a configuration file, the line
// scanners of sections "Selection" and "BackupDates", and the result keys.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stowline {

struct ConfigNumber {
  int64_t value = 0;
  bool present = false;  // the key exists and its value is not empty
};

class ConfigFile {
 public:
  static constexpr const char* kSettings = "Settings";

  // A missing or empty key gives `defaultValue` with present false.
  static ConfigNumber ReadNumber(const std::string& path, const std::string& key,
                                int64_t defaultValue, const std::string& section = kSettings);
  static ConfigNumber ReadNumber(const std::string& path, int key, int64_t defaultValue);
  // Empty when missing.
  static std::string ReadText(const std::string& path, const std::string& key,
                              const std::string& section = kSettings);
  static std::string ReadText(const std::string& path, int key);

  // Creates the file with the single line "[Settings]" when missing.
  static bool Ensure(const std::string& path);

  // Path to value ("2" or "3" only; later lines replace earlier ones).
  static std::map<std::string, std::string> ReadSelection(const std::string& path);
  // (start time, result) in file order.
  static std::vector<std::pair<int64_t, std::string>> ReadBackupDates(const std::string& path);

  // Removes the "BackupDates" lines of the start times `drop` accepts.
  static bool RemoveBackupDates(const std::string& path, const std::function<bool(int64_t)>& drop);

  // Section "ArchiveKinds": whether each archive of the target is a full
  // backup, keyed by the date its name carries, so that the backup sets are
  // known without opening every archive.
  static std::map<int64_t, bool> ReadArchiveKinds(const std::string& path);
  static bool WriteArchiveKinds(const std::string& path, const std::map<int64_t, bool>& kinds);
  static bool RemoveArchiveKinds(const std::string& path, const std::function<bool(int64_t)>& drop);

  // "LastRun" "Date" and "Result" and the "BackupDates" line of the run, with
  // line feeds in the status replaced by tabs. Only to an existing file.
  static bool WriteResult(const std::string& path, int64_t startTime, const std::string& status);
  static bool WriteFailureCount(const std::string& path, int count);

  // One of the transient failures that the scheduler retries.
  static bool IsTransientFailure(const std::string& status);
  // The failure counter after a run that ended with `status`, or nullopt when
  // it stays as it is and is not written.
  static std::optional<int> NextFailureCount(int count, const std::string& status);
  // Whether the scheduler will run the configuration at `path` again at its
  // next check after it recorded `status`: the scheduler is running, the
  // failure is transient ("Couldn't read file" only for an incremental
  // configuration) and it has not yet been retried three times.
  static bool WillBeRetried(const std::string& path, const std::string& status);
};

}  // namespace stowline
