// The record a caller lends to a running engine to follow and stop it.
// Owned by the caller; the engine never blocks on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace stowline {

// The result and failure text of a backup or restore that did not start
// because another run of the same configuration holds its run lock. Such a
// run records nothing: no result, no log, no archive.
inline constexpr char kAlreadyRunningText[] = "Backup is already running";

// How far a run has got as a whole. A backup knows its totals once its scan
// has ended (until then it counts the files found); a restore and a
// verification know them from the archives' central directories.
struct RunProgress {
  bool totalsKnown = false;
  uint64_t filesFound = 0;
  uint64_t filesDone = 0, filesTotal = 0;
  uint64_t bytesDone = 0, bytesTotal = 0;
  // Smoothed over the last several seconds; 0 while not yet measured.
  double bytesPerSecond = 0;
  // -1 while unknown.
  int64_t secondsLeft = -1;

  // Of the bytes (of the files when there are no bytes); 0 before the totals.
  int Percent() const {
    if (!totalsKnown) return 0;
    if (bytesTotal > 0) return static_cast<int>(bytesDone * 100 / bytesTotal);
    return filesTotal > 0 ? static_cast<int>(filesDone * 100 / filesTotal) : 100;
  }
};

struct RunControl {
  // Set by the caller to ask the engine to stop. Null: the engine falls back
  // to the scheduler's named stop event.
  std::atomic<bool>* stopEvent = nullptr;
  // Guards statusText. The engine only ever tries it; a busy lock drops the update.
  std::mutex* textMutex = nullptr;
  // Latest progress text; the engine copies at most 259 UTF-16 units.
  std::string statusText;
  // Overall status of the finished operation, and whether it begins with "Success".
  std::string resultText;
  bool succeeded = false;
  // The run's overall figures, updated with statusText under textMutex.
  RunProgress progress;
  // Receives progress notifications (percent 0 to 100 of the current item,
  // such as a file or an upload) after statusText and progress were
  // updated. Called on the engine's thread: queue, don't work, in it.
  std::function<void(int percent)> window;
};

}  // namespace stowline
