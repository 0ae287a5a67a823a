/*
 * Inflates archive members and checks them against the size and CRC-32 from their central record.
 * InflateMember works on a whole member in memory with a per-thread libdeflate decompressor.
 * InflateMemberPieces takes stored pieces from a PieceChannel and inflates method 8 through a raw
 * zlib stream. It counts and checksums the output as it goes and passes it to a sink. Both report
 * a bad parameter for methods other than 0 and 8, a bad archive for a wrong size or broken data,
 * and a CRC mismatch last.
 */
#include "engine/MemberInflater.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <new>

#include "engine/ZipError.h"

namespace stowline {

namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
  // Allocated once per thread on first use and freed when the thread ends. A failed allocation
  // stays null for that thread, and the caller reports it as out of memory.
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

constexpr size_t kOutputChunk = 256 * 1024;

struct ZlibInflate {
  z_stream z{};
  // Negative window bits select raw deflate with no zlib header. If setup fails, ready stays
  // false.
  bool ready = inflateInit2(&z, -MAX_WBITS) == Z_OK;
  ~ZlibInflate() {
    if (ready) inflateEnd(&z);
  }
};

// Feeds one stored piece through the inflate stream into `sink`.
int InflatePiece(ZlibInflate& inflater, std::string& piece, std::string& out, uint64_t* produced, uint32_t* crc,
                 bool* ended, const std::function<bool(const char*, size_t)>& sink) {
  z_stream& z = inflater.z;
  z.next_in = reinterpret_cast<Bytef*>(piece.data());
  z.avail_in = static_cast<uInt>(piece.size());
  // Loops until the piece is used up or the stream has ended. Bytes after the end of the stream
  // are left unread.
  while (z.avail_in > 0 && !*ended) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int ret = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR is tolerated as a round with no progress.
    if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) return kZipBadArchive;
    const size_t n = out.size() - z.avail_out;
    // No output together with Z_BUF_ERROR means the data cannot go on, so it counts as broken.
    if (n == 0 && ret == Z_BUF_ERROR) return kZipBadArchive;
    *crc = static_cast<uint32_t>(crc32_z(*crc, reinterpret_cast<const Bytef*>(out.data()), n));
    *produced += n;
    if (n > 0 && !sink(out.data(), n)) return kZipIoError;
    *ended = ret == Z_STREAM_END;
  }
  return kZipOk;
}

}  // namespace

int InflateMemberPieces(PieceChannel& channel, uint16_t method, uint64_t size, uint32_t crc,
                        const std::function<bool(const char*, size_t)>& sink) {
  ZlibInflate inflater;
  // One 256 KiB output buffer is reused for every inflate call.
  std::string out(kOutputChunk, '\0');
  uint64_t produced = 0;
  uint32_t actual = 0;
  bool ended = false;
  // Even stored members fail when the zlib stream could not be set up.
  int result = inflater.ready ? kZipOk : kZipOutOfMemory;
  if (method != 0 && method != 8) result = kZipBadParameter;
  while (result == kZipOk) {
    std::optional<std::string> piece = channel.Pop();
    // nullopt means the producer finished and every piece was taken.
    if (!piece) break;
    if (method == 0) {
      actual = static_cast<uint32_t>(crc32_z(actual, reinterpret_cast<const Bytef*>(piece->data()), piece->size()));
      produced += piece->size();
      if (!sink(piece->data(), piece->size())) result = kZipIoError;
    } else {
      result = InflatePiece(inflater, *piece, out, &produced, &actual, &ended, sink);
    }
    // Stops as soon as the output exceeds the recorded size, instead of reading on.
    if (produced > size) result = kZipBadArchive;
  }
  // Cancelling on every exit releases a producer blocked in Push and discards any pieces still
  // queued.
  channel.Cancel();
  if (result != kZipOk) return result;
  // A deflate member must reach its end-of-stream marker, not just the recorded size.
  if (produced != size || (method == 8 && !ended)) return kZipBadArchive;
  return actual == crc ? kZipOk : kZipCrcMismatch;
}

int InflateMember(const std::string& stored, uint16_t method, uint64_t size, uint32_t crc, std::string* out) {
  if (method == 0) {
    if (stored.size() != size) return kZipBadArchive;
    *out = stored;
  } else if (method == 8) {
    libdeflate_decompressor* d = ThreadDecompressor();
    if (d == nullptr) return kZipOutOfMemory;
    try {
      // The output is sized from the central record before inflating. A size too large to allocate
      // gives out of memory.
      out->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      return kZipOutOfMemory;
    }
    // Without an actual-size result libdeflate insists on exactly `size`.
    if (libdeflate_deflate_decompress(d, stored.data(), stored.size(), out->data(), out->size(), nullptr) !=
        LIBDEFLATE_SUCCESS) {
      return kZipBadArchive;
    }
  } else {
    return kZipBadParameter;
  }
  // Stored members are checked the same way, over the copy.
  return libdeflate_crc32(0, out->data(), out->size()) == crc ? kZipOk : kZipCrcMismatch;
}

}  // namespace stowline
