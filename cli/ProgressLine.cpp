/*
 * Turns a run's progress record into the one line of text the progress display prints, built from
 * three small formatters for counts, byte sizes and durations.
 */
#include "cli/ProgressLine.h"

#include <cstdio>

namespace stowline {

std::string GroupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  // Inserts a space every three digits from the right: "20721" gets one at index 2, giving "20
  // 721". The loop stops before index 0, so no leading space appears.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), " ");
  return digits;
}

std::string ByteSize(uint64_t bytes) {
  static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Moving up at 999.5 keeps rounding from printing "1000": 999 600 bytes becomes 0.9996 MB,
  // printed as "1.0 MB" rather than "1000 kB".
  while (value >= 999.5 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0) std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  else if (value < 9.95) std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  else std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
  return text;
}

std::string Duration(int64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  // Rounds to the nearest minute: 89 s gives 1 min, 90 s gives 2 min.
  const int64_t minutes = (seconds + 30) / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  const int64_t rest = minutes % 60;
  return std::to_string(minutes / 60) + " h" + (rest ? " " + std::to_string(rest) + " min" : "");
}

std::string FormatProgressLine(const RunProgress& p) {
  if (!p.totalsKnown) return p.filesFound ? GroupedNumber(p.filesFound) + " files found" : "";
  std::string line = GroupedNumber(p.filesDone) + " / " + GroupedNumber(p.filesTotal) + " files, " +
                     ByteSize(p.bytesDone) + " / " + ByteSize(p.bytesTotal);
  if (p.bytesPerSecond > 0) line += ", " + ByteSize(static_cast<uint64_t>(p.bytesPerSecond)) + "/s";
  if (p.secondsLeft >= 0 && p.bytesDone < p.bytesTotal) line += ", about " + Duration(p.secondsLeft) + " left";
  return line;
}

}  // namespace stowline
