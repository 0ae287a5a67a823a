/*
 * One mutex guards a deque of slots, oldest first. Workers wait on queued_ and take the oldest
 * queued slot found by NextQueued. WaitOldest either runs the front slot itself or waits on done_
 * until a worker finishes it, then pops it. started_ indexes past slots already taken, so it
 * shifts down by one whenever the front is popped.
 */
#include "engine/OrderedPool.h"

namespace stowline {

OrderedPool::OrderedPool(unsigned workers) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

OrderedPool::~OrderedPool() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ending_ = true;
    // Queued jobs are dropped; running ones still refer to their slots.
    done_.wait(lock, [this] {
      for (const Slot& slot : slots_)
        if (slot.state == State::kRunning) return false;
      return true;
    });
    slots_.clear();
    started_ = 0;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void OrderedPool::Submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.push_back(Slot{std::move(job)});
  }
  queued_.notify_one();
}

size_t OrderedPool::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slots_.size();
}

OrderedPool::Slot* OrderedPool::NextQueued() {
  while (started_ < slots_.size() && slots_[started_].state != State::kQueued) ++started_;
  return started_ < slots_.size() ? &slots_[started_] : nullptr;
}

void OrderedPool::Run(std::unique_lock<std::mutex>& lock, Slot& slot) {
  slot.state = State::kRunning;
  // The job runs unlocked so that others can submit and take work meanwhile. The slot's reference
  // stays valid because push_back on a deque keeps references, and only the front is popped once
  // it is done.
  lock.unlock();
  slot.job();
  lock.lock();
  slot.state = State::kDone;
  slot.job = nullptr;
  done_.notify_all();
}

void OrderedPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return ending_ || NextQueued() != nullptr; });
    // Ending wins over queued jobs, which are never run.
    if (ending_) return;
    // Slots stay where they are while they run: the owner forgets only
    // finished ones, from the front of the deque.
    Run(lock, *NextQueued());
  }
}

void OrderedPool::WaitOldest() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (slots_.empty()) return;
  Slot& oldest = slots_.front();
  // A front slot that no worker has taken runs on the caller's thread. With zero workers, this is
  // where every job runs.
  if (oldest.state == State::kQueued) Run(lock, oldest);
  done_.wait(lock, [&oldest] { return oldest.state == State::kDone; });
  slots_.pop_front();
  // Keeps started_ pointing at the same slot after the front is removed.
  if (started_ > 0) --started_;
}

}  // namespace stowline
