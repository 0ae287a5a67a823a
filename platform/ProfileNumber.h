// The number rule of profile values: leading white space is skipped, an
// optional sign and the digits are taken, conversion stops at the first other
// character, and a value without digits is 0. Values beyond the signed
// 64-bit range saturate.
#pragma once

#include <cstdint>
#include <string_view>

namespace stowline {

int64_t ParseProfileNumber(std::string_view text);

}  // namespace stowline
