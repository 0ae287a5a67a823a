/*
 * Joins the arguments with spaces and sets a flag when the joined text equals its word, or ends in
 * it right after a "-" or "/", ignoring ASCII case.
 */
#include "service/CommandLine.h"

#include <string_view>

#include "platform/Utf.h"

namespace stowline {

namespace {

bool HasWord(std::string_view tail, std::string_view word) {
  if (EqualsIgnoreAsciiCase(tail, word)) return true;
  // Every "-" and "/" is tried, so in "a-b/stop" the final slash makes the match.
  for (size_t i = 0; i < tail.size(); ++i)
    if ((tail[i] == '-' || tail[i] == '/') && EqualsIgnoreAsciiCase(tail.substr(i + 1), word))
      return true;
  return false;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // The arguments joined as a Windows command line would show them.
  std::string tail;
  for (const std::string& a : args) {
    if (!tail.empty()) tail += ' ';
    tail += a;
  }
  CommandLine result;
  result.service_mode = HasWord(tail, "service");
  result.stop = HasWord(tail, "Stop");
  return result;
}

}  // namespace stowline
