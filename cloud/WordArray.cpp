/*
 * Converts between byte strings and big-endian 32-bit words, and between bytes and lowercase hex.
 * Bytes 01 02 03 04 05 become words 0x01020304 and 0x05000000, with the last word zero-padded.
 */
#include "cloud/WordArray.h"

namespace stowline {

Words BytesToWords(std::string_view bytes) {
  Words words((bytes.size() + 3) / 4, 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    words[i / 4] |= uint32_t(uint8_t(bytes[i])) << (8 * (3 - i % 4));
  }
  return words;
}

std::string WordsToBytes(const Words& words) { return WordsToBytes(words, words.size() * 4); }

// Positions past the end of the words come out as zero bytes, and word bytes beyond length are
// dropped.
std::string WordsToBytes(const Words& words, size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length && i / 4 < words.size(); ++i) {
    bytes[i] = char((words[i / 4] >> (8 * (3 - i % 4))) & 0xff);
  }
  return bytes;
}

Words TextToWords(std::u16string_view text) {
  Words words((text.size() + 3) / 4, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    words[i / 4] |= uint32_t(text[i]) << (8 * (3 - i % 4));
  }
  return words;
}

std::string ToHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FromHex(std::string_view hex) {
  // An odd length or any non-hex digit gives an empty string, the same result as empty input.
  // Upper- and lowercase digits are both accepted.
  if (hex.size() % 2 != 0) return {};
  std::string bytes(hex.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return {};
    bytes[i] = char(hi << 4 | lo);
  }
  return bytes;
}

}  // namespace stowline
