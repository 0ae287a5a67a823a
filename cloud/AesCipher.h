// AES-128 under one key, on the big-endian word form of blocks: single
// blocks, ECB over word arrays and CBC with a zero IV over byte strings.
#pragma once

#include <string>

#include "cloud/OpenSslHandles.h"
#include "cloud/WordArray.h"

namespace stowline {

class AesCipher {
 public:
  AesCipher() = default;
  // Words beyond the fourth are ignored; missing ones count as zero.
  explicit AesCipher(const Words& key);

  ~AesCipher();
  AesCipher(AesCipher&&) = default;
  AesCipher& operator=(AesCipher&&) = default;

  // False when no key was set or OpenSSL failed to set it up.
  bool valid() const { return enc_ != nullptr && dec_ != nullptr; }

  // One 16-byte block in place.
  bool EncryptBlock(unsigned char block[16]) const;
  bool DecryptBlock(unsigned char block[16]) const;
  // Four-word block (missing words count as zero).
  Words EncryptBlock(const Words& block) const;

  // Each group of four words is one block; a short last group is
  // zero-extended, so the result has a multiple of four words.
  Words EcbEncrypt(const Words& words) const;
  Words EcbDecrypt(const Words& words) const;

  // CBC with a zero IV; `bytes` must be a multiple of 16 long.
  bool CbcEncrypt(std::string& bytes) const;
  bool CbcDecrypt(std::string& bytes) const;

 private:
  bool Ecb(Words& words, bool encrypt) const;
  bool Cbc(std::string& bytes, bool encrypt) const;

  unsigned char key_[16] = {};
  CipherCtxPtr enc_;
  CipherCtxPtr dec_;
};

}  // namespace stowline
