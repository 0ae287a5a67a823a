/*
 * Keeps appended bytes in a string until it reaches the limit, then moves everything so far into a
 * temporary file and starts the string afresh. ForEach replays the file's bytes and then the
 * string's, so order is preserved; Clear returns the buffer to its empty state.
 */
#include "engine/SpillBuffer.h"

#include <algorithm>
#include <memory>

namespace stowline {

namespace {
constexpr size_t kReadChunk = 1 << 20;
}

bool SpillBuffer::Append(const void* data, size_t size) {
  memory_.append(static_cast<const char*>(data), size);
  // Once creating the temporary file has failed, every later append stays in memory without a new
  // attempt.
  if (memory_.size() < limit_ || spoolFailed_) return true;
  if (!spool_) spool_ = SpoolFile::Create();
  if (!spool_) {
    spoolFailed_ = true;  // stays in memory
    return true;
  }
  // The whole memory part is moved at once, so the file only ever grows in chunks of at least the
  // limit.
  if (!spool_->Append(memory_.data(), memory_.size())) return false;
  memory_.clear();
  return true;
}

bool SpillBuffer::ForEach(const std::function<bool(const char*, size_t)>& sink) const {
  if (spool_ && spool_->Size() > 0) {
    // Reading the file back goes through a 1 MiB chunk allocated for the call.
    std::unique_ptr<char[]> chunk(new char[kReadChunk]);
    for (uint64_t at = 0; at < spool_->Size();) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadChunk, spool_->Size() - at));
      if (!spool_->ReadAt(at, chunk.get(), n) || !sink(chunk.get(), n)) return false;
      at += n;
    }
  }
  return memory_.empty() || sink(memory_.data(), memory_.size());
}

void SpillBuffer::Clear() {
  memory_.clear();
  memory_.shrink_to_fit();
  spool_.reset();
  // A cleared buffer tries the temporary file again when it next passes the limit.
  spoolFailed_ = false;
}

}  // namespace stowline
