#include "engine/PieceCompressor.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <memory>

#include "engine/DeflateJoin.h"

namespace stowline {

namespace {

constexpr int kDefaultLevel = 6;
constexpr int kLevels = 10;
// The text flag is a hint for tools that convert line ends; its look at
// the start of a piece is as good as a look at all of it, and costs less.
constexpr size_t kTextSample = 64 * 1024;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// One compressor per level and thread, made when first needed.
libdeflate_compressor* CompressorFor(int level) {
  thread_local std::array<Compressor, kLevels> compressors;
  Compressor& c = compressors[static_cast<size_t>(level)];
  if (!c) c.reset(libdeflate_alloc_compressor(level));
  return c.get();
}

}  // namespace

bool LooksLikeText(const unsigned char* data, size_t size) {
  bool allowed = false;
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = data[i];
    if (c <= 6 || (c >= 14 && c <= 25) || (c >= 28 && c <= 31)) return false;
    allowed = allowed || c >= 32 || c == 9 || c == 10 || c == 13;
  }
  return allowed;
}

CompressedPiece CompressPiece(const void* data, size_t size, int level, bool last) {
  CompressedPiece piece;
  if (level < 0 || level >= kLevels) level = kDefaultLevel;
  libdeflate_compressor* compressor = CompressorFor(level);
  if (compressor == nullptr) return piece;
  const auto* in = static_cast<const unsigned char*>(data);
  piece.crc = libdeflate_crc32(0, in, size);
  piece.text = LooksLikeText(in, std::min(size, kTextSample));
  // Compressed into a scratch buffer of the worst case, then copied out at
  // its size: pieces wait in memory, and most shrink a lot.
  thread_local std::string scratch;
  scratch.resize(libdeflate_deflate_compress_bound(compressor, size));
  size_t n = libdeflate_deflate_compress(compressor, in, size, scratch.data(), scratch.size());
  if (n == 0) return piece;
  piece.bytes.assign(scratch.data(), n);
  piece.ok = last || MakeDeflateStreamJoinable(piece.bytes);
  return piece;
}

}  // namespace stowline
