#include "cloud/ChunkCipher.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace stowline {

static void PutWord(unsigned char* p, uint32_t w) {
  p[0] = uint8_t(w >> 24);
  p[1] = uint8_t(w >> 16);
  p[2] = uint8_t(w >> 8);
  p[3] = uint8_t(w);
}

ChunkCipher::ChunkCipher(const Words& key, uint32_t n0, uint32_t n1) : n0_(n0), n1_(n1) {
  std::string bytes = WordsToBytes(key, 16);
  std::memcpy(key_, bytes.data(), 16);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  CipherCtxPtr ctr(EVP_CIPHER_CTX_new()), cbc(EVP_CIPHER_CTX_new());
  if (!ctr || !cbc) return;
  // Keys are set once; each chunk only sets its IV.
  if (EVP_EncryptInit_ex(ctr.get(), EVP_aes_128_ctr(), nullptr, key_, nullptr) != 1) return;
  if (EVP_EncryptInit_ex(cbc.get(), EVP_aes_128_cbc(), nullptr, key_, nullptr) != 1) return;
  EVP_CIPHER_CTX_set_padding(cbc.get(), 0);
  ctr_ = std::move(ctr);
  cbc_ = std::move(cbc);
}

ChunkCipher::~ChunkCipher() { OPENSSL_cleanse(key_, sizeof key_); }

// Counter block [N0, N1, block index high, block index low]: OpenSSL's
// 128-bit big-endian increment matches the service's 64-bit counter in the
// last two words for any file size that can exist.
bool ChunkCipher::Keystream(uint64_t position, unsigned char* data, size_t size) {
  unsigned char iv[16];
  uint64_t block = position / 16;
  PutWord(iv, n0_);
  PutWord(iv + 4, n1_);
  PutWord(iv + 8, uint32_t(block >> 32));
  PutWord(iv + 12, uint32_t(block));
  if (EVP_EncryptInit_ex(ctr_.get(), nullptr, nullptr, nullptr, iv) != 1) return false;
  // Step over the part of the first block that lies before `position`.
  size_t skip = size_t(position % 16);
  if (skip != 0) {
    unsigned char pad[16] = {};
    int len = 0;
    if (EVP_EncryptUpdate(ctr_.get(), pad, &len, pad, int(skip)) != 1) return false;
  }
  while (size > 0) {
    int piece = int(std::min<size_t>(size, size_t(INT_MAX) & ~size_t(15)));
    int len = 0;
    if (EVP_EncryptUpdate(ctr_.get(), data, &len, data, piece) != 1 || len != piece) return false;
    data += piece;
    size -= size_t(piece);
  }
  return true;
}

bool ChunkCipher::ChunkMac(std::string_view plain, Words& mac) {
  if (!valid()) return false;
  unsigned char iv[16];
  PutWord(iv, n0_);
  PutWord(iv + 4, n1_);
  PutWord(iv + 8, n0_);
  PutWord(iv + 12, n1_);
  unsigned char last[16];
  std::memcpy(last, iv, 16);
  if (!plain.empty()) {
    if (EVP_EncryptInit_ex(cbc_.get(), nullptr, nullptr, nullptr, iv) != 1) return false;
    // CBC chains across updates, so a small scratch buffer serves any chunk;
    // only the last output block is the MAC.
    constexpr size_t kPiece = 64 * 1024;
    scratch_.resize(kPiece);
    auto* out = reinterpret_cast<unsigned char*>(scratch_.data());
    auto* in = reinterpret_cast<const unsigned char*>(plain.data());
    size_t full = plain.size() / 16 * 16;
    size_t done = 0;
    while (done < full) {
      int piece = int(std::min(full - done, kPiece));
      int len = 0;
      if (EVP_EncryptUpdate(cbc_.get(), out, &len, in + done, piece) != 1 || len != piece)
        return false;
      done += size_t(piece);
      std::memcpy(last, out + piece - 16, 16);
    }
    size_t rest = plain.size() - full;
    if (rest != 0) {
      // The final partial block is zero-extended and MAC-ed like the others.
      unsigned char tail[16] = {};
      std::memcpy(tail, in + full, rest);
      int len = 0;
      if (EVP_EncryptUpdate(cbc_.get(), last, &len, tail, 16) != 1 || len != 16) return false;
    }
  }
  mac = BytesToWords(std::string_view(reinterpret_cast<char*>(last), 16));
  return true;
}

bool ChunkCipher::EncryptChunk(uint64_t position, std::string& data, Words& mac) {
  if (!ChunkMac(data, mac)) return false;
  return Keystream(position, reinterpret_cast<unsigned char*>(data.data()), data.size());
}

bool ChunkCipher::DecryptChunk(uint64_t position, std::string& data) {
  if (!valid()) return false;
  return Keystream(position, reinterpret_cast<unsigned char*>(data.data()), data.size());
}

}  // namespace stowline
