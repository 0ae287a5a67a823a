/*
 * Decodes the account's RSA private key from length-prefixed big numbers and decrypts with it by
 * the Chinese remainder theorem. Parse reads p, q, d and u in that order, each only after the
 * previous one succeeded. It clears all four on any failure, so a set u_ means a complete, checked
 * key. Decrypt tests exactly that before any arithmetic.
 */
#include "cloud/RsaPrivateKey.h"

#include <openssl/crypto.h>

namespace stowline {

BignumPtr RsaPrivateKey::ReadMpi(std::string_view& in, int max_bits) {
  if (in.size() < 2) return nullptr;
  // An MPI is a 16-bit big-endian bit count followed by ceil(bits / 8) bytes, so 0x00 0x11 means
  // 17 bits in 3 bytes. `in` is consumed only on success.
  int bits = uint8_t(in[0]) << 8 | uint8_t(in[1]);
  size_t bytes = (size_t(bits) + 7) / 8;
  if (bits == 0 || bits > max_bits || in.size() - 2 < bytes) return nullptr;
  BignumPtr bn(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(in.data() + 2), int(bytes), nullptr));
  if (!bn) return nullptr;
  in.remove_prefix(2 + bytes);
  return bn;
}

bool RsaPrivateKey::Parse(std::string_view bytes) {
  p_ = ReadMpi(bytes, kMaxPrimeBits);
  q_ = p_ ? ReadMpi(bytes, kMaxPrimeBits) : nullptr;
  d_ = q_ ? ReadMpi(bytes, 2 * kMaxPrimeBits) : nullptr;
  u_ = d_ ? ReadMpi(bytes, kMaxPrimeBits) : nullptr;
  // Fewer than 16 bytes may follow u.
  bool ok = u_ && bytes.size() < 16 &&
            // Odd primes above 2: the CRT step divides by p - 1 and q - 1.
            BN_is_odd(p_.get()) && BN_is_odd(q_.get()) && !BN_is_one(p_.get()) &&
            !BN_is_one(q_.get()) && !BN_is_zero(d_.get()) && !BN_is_zero(u_.get());
  if (!ok) p_.reset(), q_.reset(), d_.reset(), u_.reset();
  if (ok) BN_set_flags(d_.get(), BN_FLG_CONSTTIME);
  return ok;
}

std::optional<std::string> RsaPrivateKey::Decrypt(std::string_view ciphertext) const {
  if (!u_) return std::nullopt;
  // The read allows 16 bits beyond the largest modulus, but the value must then be below n = p *
  // q.
  BignumPtr c = ReadMpi(ciphertext, 2 * kMaxPrimeBits + 16);
  BnCtxPtr ctx(BN_CTX_new());
  BignumPtr n(BN_new()), p1(BN_new()), q1(BN_new()), dp(BN_new()), dq(BN_new()), cp(BN_new()),
      cq(BN_new()), xp(BN_new()), xq(BN_new()), t(BN_new()), m(BN_new());
  if (!c || !ctx || !n || !p1 || !q1 || !dp || !dq || !cp || !cq || !xp || !xq || !t || !m)
    return std::nullopt;
  BN_CTX* bc = ctx.get();
  if (BN_mul(n.get(), p_.get(), q_.get(), bc) != 1 || BN_cmp(c.get(), n.get()) >= 0)
    return std::nullopt;
  BN_set_flags(dp.get(), BN_FLG_CONSTTIME);
  BN_set_flags(dq.get(), BN_FLG_CONSTTIME);
  // dp = d mod (p - 1) and dq = d mod (q - 1) are the half-size exponents. xp and xq are the
  // plaintext modulo p and modulo q.
  bool ok = BN_sub(p1.get(), p_.get(), BN_value_one()) == 1 &&
            BN_sub(q1.get(), q_.get(), BN_value_one()) == 1 &&
            BN_mod(dp.get(), d_.get(), p1.get(), bc) == 1 &&
            BN_mod(dq.get(), d_.get(), q1.get(), bc) == 1 &&
            BN_mod(cp.get(), c.get(), p_.get(), bc) == 1 &&
            BN_mod(cq.get(), c.get(), q_.get(), bc) == 1 &&
            BN_mod_exp(xp.get(), cp.get(), dp.get(), p_.get(), bc) == 1 &&
            BN_mod_exp(xq.get(), cq.get(), dq.get(), q_.get(), bc) == 1;
  if (!ok) return std::nullopt;
  // t = (xq - xp) * u mod q, kept non-negative.
  if (BN_cmp(xq.get(), xp.get()) < 0) {
    ok = BN_sub(t.get(), xp.get(), xq.get()) == 1 &&
         BN_mod_mul(t.get(), t.get(), u_.get(), q_.get(), bc) == 1 &&
         BN_sub(t.get(), q_.get(), t.get()) == 1;
  } else {
    ok = BN_sub(t.get(), xq.get(), xp.get()) == 1 &&
         BN_mod_mul(t.get(), t.get(), u_.get(), q_.get(), bc) == 1;
  }
  // m = xp + p * t. Example with p 3, q 5, u 2, d 3 and c 13: dp 1, dq 3, xp 1, xq 2, then t = 1 *
  // 2 mod 5 = 2 and m = 2 * 3 + 1 = 7.
  ok = ok && BN_mul(m.get(), t.get(), p_.get(), bc) == 1 && BN_add(m.get(), m.get(), xp.get()) == 1;
  if (!ok) return std::nullopt;
  // A plaintext of 0 gives an empty string.
  std::string out(size_t(BN_num_bytes(m.get())), '\0');
  BN_bn2bin(m.get(), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

}  // namespace stowline
