/*
 * One mutex and one condition variable serve both sides. Every change notifies all waiters, so a
 * producer blocked on a full queue and a consumer blocked on an empty one both recheck their
 * condition.
 */
#include "engine/PieceChannel.h"

namespace stowline {

bool PieceChannel::Push(std::string piece) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return cancelled_ || pieces_.size() < capacity_; });
  // After Cancel, the piece is dropped and false tells the producer to stop.
  if (cancelled_) return false;
  pieces_.push_back(std::move(piece));
  changed_.notify_all();
  return true;
}

void PieceChannel::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

std::optional<std::string> PieceChannel::Pop() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return finished_ || !pieces_.empty(); });
  // Pieces queued before Finish are still handed out before nullopt.
  if (pieces_.empty()) return std::nullopt;
  std::string piece = std::move(pieces_.front());
  pieces_.pop_front();
  changed_.notify_all();
  return piece;
}

void PieceChannel::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  // Clearing frees the queued memory, and the notify wakes a blocked Push to see cancelled_.
  pieces_.clear();
  changed_.notify_all();
}

}  // namespace stowline
