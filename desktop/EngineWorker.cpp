/*
 * Runs engine work on detached threads and keeps a count of them for the whole process, so the
 * program can wait for every worker before it exits. Each thread holds its EngineWorker until it
 * ends, and when started with a RunState it holds that state too. Finish marks the worker done for
 * WaitFor and then lowers the count for WaitForAll.
 */
#include "desktop/EngineWorker.h"

#include <thread>

#include "desktop/RunState.h"

namespace stowline {
namespace {

// Workers still running in this process.
struct Census {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
};

Census& Workers() {
  static Census* census = new Census();  // never destroyed: workers may outlive main()
  return *census;
}

}  // namespace

std::shared_ptr<EngineWorker> EngineWorker::Start(std::shared_ptr<RunState> state,
                                                  std::function<void(RunState&)> work,
                                                  int doneMessage) {
  std::shared_ptr<EngineWorker> worker(new EngineWorker());
  {
    std::lock_guard<std::mutex> lock(Workers().mutex);
    // The count rises before the thread exists, so a WaitForAll called right after Start cannot
    // see zero while this worker has yet to run.
    ++Workers().running;
  }
  std::thread([worker, state, work = std::move(work), doneMessage] {
    work(*state);
    // The end message goes out only after `work` returns, through the state this lambda keeps
    // alive.
    state->Post(doneMessage);
    worker->Finish();
  }).detach();
  return worker;
}

std::shared_ptr<EngineWorker> EngineWorker::Start(std::function<void()> work) {
  std::shared_ptr<EngineWorker> worker(new EngineWorker());
  {
    std::lock_guard<std::mutex> lock(Workers().mutex);
    ++Workers().running;
  }
  std::thread([worker, work = std::move(work)] {
    work();
    worker->Finish();
  }).detach();
  return worker;
}

void EngineWorker::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  ended_.notify_all();
  Census& census = Workers();
  {
    std::lock_guard<std::mutex> lock(census.mutex);
    --census.running;
  }
  census.changed.notify_all();
}

bool EngineWorker::WaitFor(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // With this predicate, a worker that has already ended returns true at once, and spurious
  // wakeups are ignored.
  return ended_.wait_for(lock, wait, [this] { return done_; });
}

bool EngineWorker::WaitForAll(std::chrono::milliseconds wait) {
  Census& census = Workers();
  std::unique_lock<std::mutex> lock(census.mutex);
  return census.changed.wait_for(lock, wait, [&census] { return census.running == 0; });
}

}  // namespace stowline
