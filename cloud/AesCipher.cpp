/*
 * Wraps OpenSSL AES-128 for key material given as Words. The constructor turns the key into 16 raw
 * bytes and builds two long-lived ECB contexts, one for each direction, with padding off. Block
 * and ECB calls reuse those contexts, while each CBC call builds a fresh context from the stored
 * key with an all-zero IV. Temporary byte copies are wiped with OPENSSL_cleanse, and the key is
 * wiped in the destructor.
 */
#include "cloud/AesCipher.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace stowline {

// Returns null if allocation or init fails; with padding off, every update must cover whole
// 16-byte blocks.
static CipherCtxPtr NewEcb(const unsigned char key[16], bool encrypt) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr)
                   : EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr);
  if (ok != 1) return nullptr;
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  return ctx;
}

AesCipher::AesCipher(const Words& key) {
  std::string bytes = WordsToBytes(key, 16);
  std::memcpy(key_, bytes.data(), 16);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  // Either context may end up null; the block and ECB methods then report failure instead of
  // crashing.
  enc_ = NewEcb(key_, true);
  dec_ = NewEcb(key_, false);
}

AesCipher::~AesCipher() { OPENSSL_cleanse(key_, sizeof key_); }

bool AesCipher::EncryptBlock(unsigned char block[16]) const {
  int len = 0;
  return enc_ && EVP_EncryptUpdate(enc_.get(), block, &len, block, 16) == 1 && len == 16;
}

bool AesCipher::DecryptBlock(unsigned char block[16]) const {
  int len = 0;
  return dec_ && EVP_DecryptUpdate(dec_.get(), block, &len, block, 16) == 1 && len == 16;
}

Words AesCipher::EncryptBlock(const Words& block) const {
  // Only the first 4 words are used, and shorter input is zero-filled, so a 2-word block becomes
  // {a, b, 0, 0} before encryption.
  Words w(block.begin(), block.begin() + std::min<size_t>(block.size(), 4));
  w.resize(4, 0);
  Ecb(w, true);
  return w;
}

bool AesCipher::Ecb(Words& words, bool encrypt) const {
  // Rounds up to a whole number of 4-word groups, e.g. 5 words become 8, with the new words set to
  // zero.
  words.resize((words.size() + 3) / 4 * 4, 0);
  if (words.empty()) return true;
  std::string bytes = WordsToBytes(words);
  EVP_CIPHER_CTX* ctx = encrypt ? enc_.get() : dec_.get();
  // EVP takes an int length, so larger buffers are refused.
  if (ctx == nullptr || bytes.size() > size_t(INT_MAX)) return false;
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  int len = 0;
  bool ok = (encrypt ? EVP_EncryptUpdate(ctx, data, &len, data, int(bytes.size()))
                     : EVP_DecryptUpdate(ctx, data, &len, data, int(bytes.size()))) == 1 &&
            size_t(len) == bytes.size();
  if (ok) words = BytesToWords(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return ok;
}

Words AesCipher::EcbEncrypt(const Words& words) const {
  Words w = words;
  // An empty result means failure, and an empty input also gives an empty result.
  if (!Ecb(w, true)) return {};
  return w;
}

Words AesCipher::EcbDecrypt(const Words& words) const {
  Words w = words;
  if (!Ecb(w, false)) return {};
  return w;
}

bool AesCipher::Cbc(std::string& bytes, bool encrypt) const {
  // Input must already be a multiple of 16 bytes, since padding is turned off below.
  if (!valid() || bytes.size() % 16 != 0 || bytes.size() > size_t(INT_MAX)) return false;
  // Building a new context on each call restarts chaining from the zero IV, so equal inputs always
  // give equal outputs.
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  static const unsigned char kZeroIv[16] = {};
  int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key_, kZeroIv)
                   : EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key_, kZeroIv);
  if (ok != 1) return false;
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  if (bytes.empty()) return true;
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  int len = 0;
  ok = encrypt ? EVP_EncryptUpdate(ctx.get(), data, &len, data, int(bytes.size()))
               : EVP_DecryptUpdate(ctx.get(), data, &len, data, int(bytes.size()));
  return ok == 1 && size_t(len) == bytes.size();
}

bool AesCipher::CbcEncrypt(std::string& bytes) const { return Cbc(bytes, true); }
bool AesCipher::CbcDecrypt(std::string& bytes) const { return Cbc(bytes, false); }

}  // namespace stowline
