// An unnamed temporary file for data that may outgrow memory: made with
// O_TMPFILE in $TMPDIR (else /tmp), mode 0600, never visible under a name,
// and gone when closed or when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/UniqueFd.h"

namespace stowline {

class SpoolFile {
 public:
  // Nullopt when no such file can be made.
  static std::optional<SpoolFile> Create();

  // Appends at the end; false on a short or failed write.
  bool Append(const void* data, size_t size);
  // Reads exactly `size` bytes at `offset`; false otherwise.
  bool ReadAt(uint64_t offset, void* buffer, size_t size) const;
  uint64_t Size() const { return size_; }

 private:
  explicit SpoolFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
  uint64_t size_ = 0;
};

}  // namespace stowline
