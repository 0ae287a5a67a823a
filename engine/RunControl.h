// The record a caller lends to a running engine to follow and stop it.
// Owned by the caller; the engine never blocks on it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace stowline {

// The result and failure text of a backup or restore that did not start
// because another run of the same configuration holds its run lock. Such a
// run records nothing: no result, no log, no archive.
inline constexpr char kAlreadyRunningText[] = "Backup is already running";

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
  // Receives progress notifications (percent 0 to 100) after statusText was
  // updated. Called on the engine's thread: queue, don't work, in it.
  std::function<void(int percent)> window;
};

}  // namespace stowline
