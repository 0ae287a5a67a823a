// Bytes appended one record after another that stay in memory up to a limit
// and then go on in an unnamed temporary file (SpoolFile): the central
// directory of an archive of a million members need not sit in memory.
// Where no temporary file can be made, everything stays in memory.
//
//   SpillBuffer central;
//   central.Append(record.data(), record.size());
//   central.ForEach([&](const char* p, size_t n) { return Write(p, n); });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/SpoolFile.h"

namespace stowline {

class SpillBuffer {
 public:
  static constexpr size_t kDefaultMemoryLimit = 8 << 20;
  explicit SpillBuffer(size_t memoryLimit = kDefaultMemoryLimit) : limit_(memoryLimit) {}

  // False when the temporary file failed: the bytes so far are kept, but
  // the buffer can no longer be trusted and should be given up.
  bool Append(const void* data, size_t size);
  uint64_t Size() const { return (spool_ ? spool_->Size() : 0) + memory_.size(); }
  // Hands every byte, in order, to `sink` in chunks; false when reading the
  // temporary file failed or `sink` said false.
  bool ForEach(const std::function<bool(const char* data, size_t size)>& sink) const;
  void Clear();

 private:
  size_t limit_;
  std::string memory_;  // the bytes after those in spool_
  std::optional<SpoolFile> spool_;
  bool spoolFailed_ = false;
};

}  // namespace stowline
