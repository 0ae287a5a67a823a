// A bounded queue of byte pieces from one producer thread to one consumer
// thread: the restore's thread reads a large member's stored data and a
// worker inflates it as it arrives.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace stowline {

class PieceChannel {
 public:
  explicit PieceChannel(size_t capacity) : capacity_(capacity) {}

  // Waits while the channel is full; false once the consumer gave up.
  bool Push(std::string piece);
  // No more pieces will come.
  void Finish();
  // Waits for the next piece; nullopt once the producer has finished and
  // every piece was taken.
  std::optional<std::string> Pop();
  // The consumer stops reading: pushes fail from now on.
  void Cancel();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  size_t capacity_;
  bool finished_ = false;
  bool cancelled_ = false;
};

}  // namespace stowline
