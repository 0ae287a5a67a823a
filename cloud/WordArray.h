// Word arrays: sequences of 32-bit words that stand for byte strings in
// big-endian order, as the cloud service's key scheme defines them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stowline {

using Words = std::vector<uint32_t>;

// Bytes 4i..4i+3 form word i, most significant first; a short last group is
// padded with zero bytes.
Words BytesToWords(std::string_view bytes);
// 4 bytes per word.
std::string WordsToBytes(const Words& words);
// Exactly `length` bytes: cut, or padded with zero bytes.
std::string WordsToBytes(const Words& words, size_t length);
// Character i contributes its 16-bit code shifted left by 8*(3 - i%4) into
// word i/4, so characters above 255 reach into the neighbouring byte. The
// service hashes passwords and e-mail addresses this way.
Words TextToWords(std::u16string_view text);

// Lower-case hex, for tests and diagnostics that hold no secrets.
std::string ToHex(std::string_view bytes);
// Empty result for odd lengths or non-hex characters.
std::string FromHex(std::string_view hex);

}  // namespace stowline
