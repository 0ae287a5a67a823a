// Code page 437, the code page of ZIP member names that do not carry the
// UTF-8 flag.
#pragma once

#include <string>
#include <string_view>

namespace stowline {

// Bytes below 0x80 are ASCII; the upper half maps to its Unicode characters.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace stowline
