// Owning handles for the OpenSSL objects the cloud client uses.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <memory>

namespace stowline {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct BignumFree {
  // Clear-free: these numbers are private-key parts and session values.
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};

using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using BignumPtr = std::unique_ptr<BIGNUM, BignumFree>;
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxFree>;

}  // namespace stowline
