// Read buffer of one archive opened from the cloud: windows of the file are
// downloaded and decrypted on demand. A window starts on a 16-byte boundary
// (the cipher's block) at or before the position read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stowline {

class CMegaSupport;
struct fileNode;

class CMegaFile {
 public:
  static constexpr size_t kWindowSize = 524288;

  CMegaFile(CMegaSupport* client, fileNode* node);
  virtual ~CMegaFile() = default;
  CMegaFile(const CMegaFile&) = delete;
  CMegaFile& operator=(const CMegaFile&) = delete;

  // Copies up to `size` bytes from the position on; fewer at the end of the
  // file or when a window could not be downloaded.
  size_t Read(void* buffer, size_t size);
  // Origin 0 from the start, 1 from the position, 2 from the end. A target
  // beyond the end stops at the end; false (nothing moved) before the start.
  bool Seek(int64_t offset, int origin);

  uint64_t Position() const { return position_; }
  uint64_t Size() const { return size_; }
  fileNode* Node() const { return node_; }
  // File offset of the buffer's first byte; -1 when none is loaded.
  int64_t WindowStart() const { return window_start_; }
  // Windows downloaded so far.
  int Downloads() const { return downloads_; }

 private:
  bool Refill();

  std::string buffer_;
  size_t index_ = 0;
  size_t fill_ = 0;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  int64_t window_start_ = -1;
  bool refill_pending_ = true;
  int downloads_ = 0;
  CMegaSupport* client_;
  fileNode* node_;
};

}  // namespace stowline
