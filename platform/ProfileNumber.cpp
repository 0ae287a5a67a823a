/*
 * Converts profile text to a signed 64-bit number, clamping instead of overflowing.
 */
#include "platform/ProfileNumber.h"

#include <limits>

namespace stowline {

int64_t ParseProfileNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  // The magnitude may reach 2^63 for a negative number and only 2^63 - 1 otherwise.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // True exactly when value * 10 + digit would pass the limit. For example, 922337203685477580
    // followed by 8 saturates, while followed by 7 it lands exactly on the limit.
    if (value > (limit - digit) / 10) {
      value = limit;
      break;
    }
    value = value * 10 + digit;
  }
  // 2^63 cannot be negated as int64_t, so it maps straight to the minimum.
  if (negative) return value == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                     : -static_cast<int64_t>(value);
  return static_cast<int64_t>(value);
}

}  // namespace stowline
