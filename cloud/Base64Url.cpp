/*
 * Converts between bytes and unpadded URL-safe base64: encoding packs each three bytes into a
 * 24-bit value read as four 6-bit digits, and decoding shifts digit values into a bit accumulator
 * and takes out a byte whenever eight bits are ready.
 */
#include "cloud/Base64Url.h"

#include <cstdint>

namespace stowline {

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Base64UrlEncode(std::string_view bytes) {
  std::string text;
  // Four digits per three bytes, rounded up: 2 bytes reserve (8 + 2) / 3 = 3 characters, the exact
  // unpadded length.
  text.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                 uint8_t(bytes[i + 2]);
    text += kAlphabet[v >> 18];
    text += kAlphabet[(v >> 12) & 63];
    text += kAlphabet[(v >> 6) & 63];
    text += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  // One leftover byte gives two digits and two give three; bytes 0xFB 0xFF make v = 0xFBFF00 and
  // digits 62, 63, 60, so "-_8".
  if (rest > 0) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    text += kAlphabet[v >> 18];
    text += kAlphabet[(v >> 12) & 63];
    if (rest == 2) text += kAlphabet[(v >> 6) & 63];
  }
  return text;
}

static int DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
  // Padding is optional; a length that leaves 1 can never be valid.
  if (text.size() % 4 == 1) return std::nullopt;
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = DigitValue(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    // Leftover bits under eight at the end are dropped, so "AA" yields one byte.
    if (bits >= 8) {
      bits -= 8;
      bytes += char((acc >> bits) & 0xff);
    }
  }
  return bytes;
}

}  // namespace stowline
