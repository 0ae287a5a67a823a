// The account's RSA private key as the service stores it (MPIs p, q, d, u
// with u = p^-1 mod q) and the CRT decryption of the session id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cloud/OpenSslHandles.h"

namespace stowline {

class RsaPrivateKey {
 public:
  // Primes above this size are refused: a hostile answer must not buy
  // minutes of modular exponentiation.
  static constexpr int kMaxPrimeBits = 4096;

  // Reads four MPIs from the decrypted key bytes. False (the key is
  // malformed) when the bytes run out, a number is empty or implausible, or
  // 16 or more bytes follow the fourth.
  bool Parse(std::string_view bytes);

  // Decrypts the MPI `ciphertext`; the plaintext's big-endian bytes without
  // leading zeros. nullopt when the ciphertext is not an MPI, is not below
  // the modulus, or the arithmetic fails.
  std::optional<std::string> Decrypt(std::string_view ciphertext) const;

  // The MPI at the start of `in`, consumed. Null when malformed or larger
  // than `max_bits`.
  static BignumPtr ReadMpi(std::string_view& in, int max_bits);

 private:
  BignumPtr p_, q_, d_, u_;
};

}  // namespace stowline
