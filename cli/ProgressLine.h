// A run's overall figures as one line of text, as slctl prints them:
//
//   "1 234 / 20 721 files, 412 MB / 1.0 GB, 85 MB/s, about 8 s left"
//   "1 234 files found"                       (before a backup's scan ends)
#pragma once

#include <cstdint>
#include <string>

#include "engine/RunControl.h"

namespace stowline {

// "" when there is nothing to say yet (no totals and no files found).
std::string FormatProgressLine(const RunProgress& progress);
// Digits grouped in threes with a space: "20 721".
std::string GroupedNumber(uint64_t value);
// Decimal units, one decimal below 10: "412 MB", "1.0 GB", "900 B".
std::string ByteSize(uint64_t bytes);
// "8 s", "3 min", "1 h 20 min".
std::string Duration(int64_t seconds);

}  // namespace stowline
