// One engine operation on a thread of its own. The worker holds the RunState
// until it has posted its end message, whatever happens to the window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace stowline {

class RunState;

class EngineWorker {
 public:
  // Runs `work` on a new thread, then posts `doneMessage` through `state`.
  static std::shared_ptr<EngineWorker> Start(std::shared_ptr<RunState> state,
                                             std::function<void(RunState&)> work,
                                             int doneMessage);

  // Runs `work` on a new thread; counted among the workers WaitForAll waits for.
  static std::shared_ptr<EngineWorker> Start(std::function<void()> work);

  // True when the worker has ended within `wait`.
  bool WaitFor(std::chrono::milliseconds wait);

  // Waits until every worker of the process has ended, at most `wait`; false
  // when one still runs. The program calls it before it exits.
  static bool WaitForAll(std::chrono::milliseconds wait);

 private:
  EngineWorker() = default;
  void Finish();

  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
};

}  // namespace stowline
