// Conversions between UTF-8 (used for text and paths) and UTF-16 (used where a
// file format or an algorithm counts 16-bit code units).
#pragma once

#include <string>
#include <string_view>

namespace stowline {

// Invalid UTF-8 becomes U+FFFD, one per offending byte.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// True when every byte belongs to a well-formed UTF-8 sequence (no overlong
// forms, surrogates or code points beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The code units as little-endian bytes, without a byte-order mark.
std::string Utf16LeBytes(std::u16string_view text);

// ASCII-only case folding, as Windows compares profile names and file patterns.
char16_t AsciiLower(char16_t c);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix);

}  // namespace stowline
