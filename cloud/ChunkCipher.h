// Encryption and authentication of file contents: AES-128 in counter mode
// with the file's nonce, and a CBC-MAC per chunk with the IV [N0,N1,N0,N1].
// Both run through OpenSSL's bulk modes so that they keep up with the network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/OpenSslHandles.h"
#include "cloud/WordArray.h"

namespace stowline {

class ChunkCipher {
 public:
  // `key` is k0..k3; `nonce` is N0, N1.
  ChunkCipher(const Words& key, uint32_t n0, uint32_t n1);
  ~ChunkCipher();

  ChunkCipher(const ChunkCipher&) = delete;
  ChunkCipher& operator=(const ChunkCipher&) = delete;

  // Plaintext size of chunk `index` of an upload: 128 KiB, 256 KiB, ...
  // 1024 KiB, then 1024 KiB for every further chunk. The storage servers
  // expect chunks on exactly these boundaries.
  static size_t ChunkSize(size_t index) {
    return index < 8 ? (index + 1) * 128 * 1024 : 1024 * 1024;
  }

  bool valid() const { return ctr_ != nullptr && cbc_ != nullptr; }

  // Encrypts `data` in place as the bytes at `position` of the file (a
  // multiple of 16) and sets `mac` to the chunk's 4-word MAC of the plaintext.
  bool EncryptChunk(uint64_t position, std::string& data, Words& mac);
  // Decrypts in place. Any position works: the keystream starts inside the
  // block that holds it.
  bool DecryptChunk(uint64_t position, std::string& data);
  // The chunk MAC of plaintext bytes, without encrypting them.
  bool ChunkMac(std::string_view plain, Words& mac);

 private:
  bool Keystream(uint64_t position, unsigned char* data, size_t size);

  unsigned char key_[16] = {};
  uint32_t n0_, n1_;
  CipherCtxPtr ctr_;
  CipherCtxPtr cbc_;
  std::string scratch_;  // CBC output; only its last block is kept
};

}  // namespace stowline
