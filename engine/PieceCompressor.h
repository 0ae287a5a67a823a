// Compresses one piece of a member's data into raw deflate with libdeflate.
// A member's pieces are compressed independently, possibly on different
// threads; every piece but the last is made joinable, so that the pieces
// written one after the other form the member's single deflate stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stowline {

struct CompressedPiece {
  std::string bytes;  // raw deflate
  uint32_t crc = 0;   // CRC-32 of the input
  bool text = false;  // the input looks like text, by zlib's rule
  bool ok = false;
};

// `level` is the archive's level: -1 (the default, 6) or 0 (stored blocks)
// to 9. Each thread keeps its own compressors.
CompressedPiece CompressPiece(const void* data, size_t size, int level, bool last);

// zlib's text rule: no byte of its block list, and at least one of its
// allow list (tab, line feed, carriage return, or 32 and above).
bool LooksLikeText(const unsigned char* data, size_t size);

}  // namespace stowline
