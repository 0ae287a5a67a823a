// Test support for backup sets and keep rules: simulated days of daily runs
// with the engine's clock set to each day, on any target.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/ConfigFile.h"
#include "engine/ArchiveName.h"
#include "engine/CZipper.h"
#include "engine/CZipperImplementation.h"
#include "engine/EngineTestSupport.h"
#include "platform/ProfileFile.h"

namespace stowline::testing {

using SourceTree = std::map<std::string, std::string>;

// 2026-01-01 10:00 UTC; day d runs exactly d days later.
inline int64_t DayTime(int day) { return 1767261600 + int64_t{day} * 86400; }

// The engine's clock for the life of the object.
class ScopedClock {
 public:
  explicit ScopedClock(int64_t* now) {
    CZipperImplementation::SetClockForTesting([now] { return *now; });
  }
  ~ScopedClock() {
    CZipperImplementation::SetClockForTesting(nullptr);
    CZipperImplementation::SetPruneHookForTesting(nullptr);
  }
};

inline void SetRetention(const std::string& configuration, int fullEvery, int keepSets, int keepDays) {
  ProfileFile::Write(configuration, "Retention", "FullEvery", std::to_string(fullEvery));
  ProfileFile::Write(configuration, "Retention", "KeepSets", std::to_string(keepSets));
  ProfileFile::Write(configuration, "Retention", "KeepDays", std::to_string(keepDays));
}

// A run day's changes (runs every `step` days): a new file and a changed
// one; on the day a new set begins, two files of the last set are deleted
// first, so that a restore of a later date shows whether it read the older set.
inline void ChangeSource(const std::string& source, int day, int fullEvery, int step = 1) {
  if (day > 0 && day % fullEvery == 0) {
    fs::remove(source + "/daily/d" + std::to_string(day - step) + ".txt");
    fs::remove(source + "/daily/d" + std::to_string(day - fullEvery / 2 / step * step) + ".txt");
  }
  const std::string daily = source + "/daily/d" + std::to_string(day) + ".txt";
  WriteFile(daily, "written on day " + std::to_string(day) + "\n");
  WriteFile(source + "/notes.txt", std::string(static_cast<size_t>(day % 7 + 1), '*') + std::to_string(day) + "\n");
  SetModificationTime(daily, DayTime(day) - 60);
  SetModificationTime(source + "/notes.txt", DayTime(day) - 60);
}

// One backup at `now`; its result text.
inline std::string BackupAt(const std::string& configuration, int64_t* clock, int64_t now) {
  *clock = now;
  RunControl control;
  CZipper(configuration, &control).Backup();
  return control.resultText;
}

// Runs on days [first, last], every `step` days; the source tree of each run
// by its start.
inline std::map<int64_t, SourceTree> RunDays(const std::string& configuration, const std::string& source,
                                             int64_t* clock, int first, int last, int fullEvery, int step = 1) {
  std::map<int64_t, SourceTree> trees;
  for (int day = first; day <= last; day += step) {
    ChangeSource(source, day, fullEvery, step);
    const std::string result = BackupAt(configuration, clock, DayTime(day));
    EXPECT_EQ(result, "Success") << "day " << day << "\n" << ReadFile(LogPath(configuration, false));
    trees[DayTime(day)] = RegularFiles(source);
  }
  return trees;
}

// The names the configuration's archives have for days [first, last].
inline std::vector<std::string> ArchiveNames(const std::string& pattern, int first, int last, int step = 1) {
  const ArchiveName names(pattern);
  std::vector<std::string> out;
  for (int day = first; day <= last; day += step) out.push_back(names.Format(DayTime(day)));
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<int64_t> RecordedDates(const std::string& configuration) {
  std::vector<int64_t> dates;
  for (const auto& [time, result] : ConfigFile::ReadBackupDates(configuration)) dates.push_back(time);
  return dates;
}

// Lists and restores `date` into `folder`; the restore's result.
inline std::string RestoreAt(const std::string& configuration, int64_t date, const std::string& folder) {
  ProfileFile::Write(configuration, "Settings", "1181", std::to_string(date));
  ProfileFile::Write(configuration, "Settings", "1192", folder);
  fs::create_directories(folder);
  FileMap files;
  CZipper(configuration).ListBackupContents(files);
  RunControl control;
  CZipper(configuration, &control).Restore(files);
  return control.resultText;
}

// Runs a backup at `now` in a child process that is killed once its
// pruning removed archives and before it rewrote "BackupDates".
inline bool BackupKilledWhilePruning(const std::string& configuration, int64_t* clock, int64_t now) {
  pid_t child = ::fork();
  if (child == 0) {
    CZipperImplementation::SetPruneHookForTesting([] { ::kill(::getpid(), SIGKILL); });
    BackupAt(configuration, clock, now);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace stowline::testing
