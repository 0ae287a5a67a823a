/*
 * Serves reads of a cloud file from one buffered window. Read copies from the window and calls
 * Refill whenever the window is used up or marked stale. Refill downloads kWindowSize bytes
 * starting at the 16-byte boundary at or below the position. Seek only moves the index when the
 * target lies inside the loaded window; otherwise it sets refill_pending_ so that the next Read
 * downloads afresh.
 */
#include "targets/CMegaFile.h"

#include <algorithm>
#include <cstring>

#include "cloud/FileNode.h"
#include "cloud/MegaSupport.h"

namespace stowline {

CMegaFile::CMegaFile(CMegaSupport* client, fileNode* node)
    : size_(node != nullptr ? node->size : 0), client_(client), node_(node) {}

bool CMegaFile::Refill() {
  // Clearing the low four bits rounds down to a multiple of 16: position 37 gives an aligned start
  // of 32, so skip below is 5.
  const uint64_t aligned = position_ & ~uint64_t(15);
  buffer_.assign(kWindowSize, '\0');
  ++downloads_;
  if (client_ != nullptr)
    client_->DownloadFile(node_, aligned, buffer_);
  else
    buffer_.clear();
  // The bytes between the boundary and the position are skipped.
  const size_t skip = size_t(position_ - aligned);
  if (buffer_.size() <= skip) {
    // Nothing usable arrived: the read comes back short, a later one retries.
    buffer_.clear();
    fill_ = index_ = 0;
    window_start_ = -1;
    refill_pending_ = true;
    return false;
  }
  fill_ = buffer_.size();
  window_start_ = int64_t(aligned);
  index_ = skip;
  refill_pending_ = false;
  return true;
}

size_t CMegaFile::Read(void* buffer, size_t size) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  size_t copied = 0;
  while (copied < size && position_ < size_) {
    // A failed Refill ends the loop, so Read returns the bytes copied so far, possibly 0.
    if ((refill_pending_ || index_ >= fill_) && !Refill()) break;
    size_t take = std::min(size - copied, fill_ - index_);
    std::memcpy(out + copied, buffer_.data() + index_, take);
    index_ += take;
    position_ += take;
    copied += take;
  }
  return copied;
}

bool CMegaFile::Seek(int64_t offset, int origin) {
  const int64_t size = int64_t(size_);
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      // Clamping the offset to plus or minus the size keeps the sum within int64 range; the result
      // is still checked below.
      target = int64_t(position_) + std::clamp(offset, -size, size);
      break;
    case 2:
      target = size + std::clamp(offset, -size, size);
      break;
    default:
      return false;
  }
  if (target < 0) return false;
  target = std::min(target, size);
  // The window is reused only when it is loaded and holds the target; a target at window_start_ +
  // fill_ lies past it and forces a download.
  if (!refill_pending_ && window_start_ >= 0 && target >= window_start_ &&
      target < window_start_ + int64_t(fill_)) {
    index_ = size_t(target - window_start_);
  } else {
    refill_pending_ = true;
  }
  position_ = uint64_t(target);
  return true;
}

}  // namespace stowline
