#include "engine/MemberInflater.h"

#include <libdeflate.h>

#include <memory>
#include <new>

#include "engine/ZipError.h"

namespace stowline {

namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

}  // namespace

int InflateMember(const std::string& stored, uint16_t method, uint64_t size, uint32_t crc, std::string* out) {
  if (method == 0) {
    if (stored.size() != size) return kZipBadArchive;
    *out = stored;
  } else if (method == 8) {
    libdeflate_decompressor* d = ThreadDecompressor();
    if (d == nullptr) return kZipOutOfMemory;
    try {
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
  return libdeflate_crc32(0, out->data(), out->size()) == crc ? kZipOk : kZipCrcMismatch;
}

}  // namespace stowline
