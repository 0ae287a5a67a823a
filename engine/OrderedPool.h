// Runs jobs on worker threads and hands them back in the order they were
// submitted: the owner submits jobs, then waits for the oldest one and
// forgets it. While the oldest job still waits for a worker, the owner runs
// it itself, so the owner never idles behind a queue. With no workers every
// job runs on the owner's thread when it is waited for.
//
//   OrderedPool pool(UsableProcessors());
//   pool.Submit([&piece] { Compress(piece); });
//   pool.WaitOldest();            // piece is ready
//
// Jobs must not throw. Destroying the pool drops the jobs no thread has
// started and waits for the running ones.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stowline {

class OrderedPool {
 public:
  explicit OrderedPool(unsigned workers);
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;
  ~OrderedPool();

  void Submit(std::function<void()> job);
  // Waits until the oldest job has run, then forgets it. Nothing to wait
  // for when no job is queued.
  void WaitOldest();
  size_t Size() const;

 private:
  enum class State { kQueued, kRunning, kDone };
  struct Slot {
    std::function<void()> job;
    State state = State::kQueued;
  };

  void Work();
  // The oldest queued slot, or nullptr. Called with the lock held.
  Slot* NextQueued();
  void Run(std::unique_lock<std::mutex>& lock, Slot& slot);

  mutable std::mutex mutex_;
  std::condition_variable queued_;  // a job was submitted, or the pool ends
  std::condition_variable done_;    // a job finished
  std::deque<Slot> slots_;          // oldest first
  size_t started_ = 0;              // slots_[0, started_) are no longer queued
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace stowline
