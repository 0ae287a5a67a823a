// What the main window shares with a running engine: the RunControl record,
// its stop flag and status lock, and where to post messages. The frame and
// every worker hold it, so it stays valid while a worker runs on after the
// window has closed.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "engine/BackupTypes.h"
#include "engine/RunControl.h"

namespace stowline {

class RunState : public std::enable_shared_from_this<RunState> {
 public:
  // Messages go to `window` until Detach.
  static std::shared_ptr<RunState> Create(QObject* window);
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  RunControl& Control() { return control_; }
  bool StopRequested() const { return stop_.load(); }
  void RequestStop() { stop_.store(true); }
  void ResetStop() { stop_.store(false); }

  // Takes the status lock, waiting at most `wait`; false when it stayed busy.
  bool TryLockStatus(std::chrono::milliseconds wait);
  void UnlockStatus() { textMutex_.unlock(); }

  // Posts a FrameEvent to the window, if it is still there. Any thread.
  void Post(int code, int percent = 0);
  // The window is going: later posts are dropped.
  void Detach();

  // The files of the chosen backup date: filled by the restore listing,
  // edited by the overwrite check, consumed by the restore.
  FileMap restoreFiles;
  // Where a restore to the original location writes, as the listing found it.
  std::string restoreLocation;

 private:
  RunState() = default;

  std::atomic<bool> stop_{false};
  std::mutex textMutex_;
  RunControl control_;
  std::mutex windowMutex_;
  QObject* window_ = nullptr;
};

}  // namespace stowline
