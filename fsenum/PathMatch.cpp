/*
 * Converts the name and the pattern list to UTF-16, splits the list at ';', trims leading spaces
 * and tries each piece with a glob that backtracks once. The first piece that matches decides.
 */
#include "fsenum/PathMatch.h"

#include <string>

#include "platform/Utf.h"

namespace stowline {

namespace {

// Iterative glob with single-point backtracking over UTF-16 units, so that
// "?" stands for one character of a BMP name.
bool MatchOne(std::u16string_view name, std::u16string_view pattern) {
  if (pattern == u"*.*" || pattern == u"*") return true;
  size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool PathMatchSpec(std::string_view name, std::string_view patterns) {
  const std::u16string wideName = Utf8ToUtf16(name);
  const std::u16string all = Utf8ToUtf16(patterns);
  size_t start = 0;
  // The "<=" test lets a trailing ';' yield a final empty piece, which is skipped.
  while (start <= all.size()) {
    size_t end = all.find(u';', start);
    if (end == std::u16string::npos) end = all.size();
    std::u16string_view one(all.data() + start, end - start);
    while (!one.empty() && one.front() == u' ') one.remove_prefix(1);
    if (!one.empty() && MatchOne(wideName, one)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace stowline
