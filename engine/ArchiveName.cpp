/*
 * Turns a user's archive name pattern into a dated archive file name. The constructor drops the
 * characters "/:*?\"<>|", adds .zip when missing, and builds three things from the pattern: a
 * strftime format, a wildcard with '?' for each digit, and the offset of each date field in a
 * printed name. Format prints a name for a time, ParseArchiveDate reads those offsets back into a
 * time, and ArchiveNameForDate fills the wildcard with one date's digits. A literal '%' is carried
 * as '|' while building and turned back by Restored, so strftime never treats it as a directive.
 */
#include "engine/ArchiveName.h"

#include <ctime>

#include "platform/ProfileNumber.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

struct Placeholder {
  const char* pattern;
  const char* directive;
  const char* wildcard;
};
// "\MM" (month) and "\mm" (minute) differ only in case, and ReplaceAll matches case exactly.
const Placeholder kPlaceholders[] = {
    {"\\YYYY", "%Y", "????"}, {"\\MM", "%m", "??"}, {"\\DD", "%d", "??"},
    {"\\hh", "%H", "??"},     {"\\mm", "%M", "??"}, {"\\ss", "%S", "??"},
};

// Directive letter, field and printed width, in the order fields are numbered.
struct Directive {
  char letter;
  ArchiveName::Field field;
  const char* placeholder;
};
const Directive kDirectives[] = {
    {'Y', ArchiveName::kYear, "YYYY"},  {'m', ArchiveName::kMonth, "MM"},
    {'d', ArchiveName::kDay, "DD"},     {'H', ArchiveName::kHour, "hh"},
    {'M', ArchiveName::kMinute, "mm"}, {'S', ArchiveName::kSecond, "ss"},
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a replacement is never rescanned.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

void RemoveAll(std::string& text, char c) { std::erase(text, c); }

std::string Restored(std::string text) {
  for (char& c : text)
    if (c == '|') c = '%';
  return text;
}

int Width(ArchiveName::Field field) { return field == ArchiveName::kYear ? 4 : 2; }

}  // namespace

ArchiveName::ArchiveName(const std::string& pattern) {
  positions_.fill(-1);
  // An empty pattern becomes Archive.zip; any other name not ending in .zip, in any case, gets it
  // appended.
  std::string name = pattern.empty() ? "Archive.zip" : pattern;
  if (!EqualsIgnoreAsciiCase(name.size() >= 4 ? std::string_view(name).substr(name.size() - 4)
                                              : std::string_view(name),
                             ".zip"))
    name += ".zip";
  // '|' is removed here, so every later '|' stands for a '%' from the pattern.
  for (char c : std::string("/:*?\"<>|")) RemoveAll(name, c);
  for (char& c : name)
    if (c == '%') c = '|';

  format_ = name;
  wildcard_ = name;
  for (const Placeholder& p : kPlaceholders) {
    ReplaceAll(format_, p.pattern, p.directive);
    ReplaceAll(wildcard_, p.pattern, p.wildcard);
  }
  // Leftover backslashes are dropped, so "\x" prints as "x".
  RemoveAll(format_, '\\');
  RemoveAll(wildcard_, '\\');
  wildcard_ = Restored(wildcard_);

  // Positions in the printed name: directives take their printed widths.
  std::string working = format_;
  // For "B %Y-%m.zip" the year lands at 2, the text becomes "B YYYY-%m.zip", and the month lands
  // at 7; a field given twice keeps its first position.
  for (size_t i = 0; i + 1 < working.size();) {
    const Directive* found = nullptr;
    if (working[i] == '%')
      for (const Directive& d : kDirectives)
        if (working[i + 1] == d.letter) found = &d;
    if (!found) {
      ++i;
      continue;
    }
    positions_[found->field] = static_cast<int>(i);
    ReplaceAll(working, std::string("%") + found->letter, found->placeholder);
    i += Width(found->field);
  }
}

std::string ArchiveName::Format(int64_t when) const {
  std::time_t t = static_cast<std::time_t>(when);
  std::tm local{};
  char buffer[512];
  std::string out = format_;
  if (localtime_r(&t, &local) != nullptr) {
    size_t n = std::strftime(buffer, sizeof buffer, format_.c_str(), &local);
    // strftime returns 0 when the output exceeds 512 bytes or is empty; the unformatted text is
    // kept then.
    if (n > 0 || format_.empty()) out.assign(buffer, n);
  }
  return Restored(out);
}

int64_t ArchiveName::ParseArchiveDate(const std::string& name) const {
  // Fields the pattern lacks default to 2000-01-01 00:00:00.
  const int defaults[kFieldCount] = {2000, 1, 1, 0, 0, 0};
  int value[kFieldCount];
  for (int f = 0; f < kFieldCount; ++f) {
    int pos = positions_[f];
    value[f] = defaults[f];
    if (pos >= 0 && static_cast<size_t>(pos) < name.size())
      value[f] = static_cast<int>(ParseProfileNumber(name.substr(pos, Width(Field(f)))));
  }
  std::tm local{};
  local.tm_year = value[kYear] - 1900;
  local.tm_mon = value[kMonth] - 1;
  local.tm_mday = value[kDay];
  local.tm_hour = value[kHour];
  local.tm_min = value[kMinute];
  local.tm_sec = value[kSecond];
  // -1 lets mktime decide daylight saving for that date.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

std::string ArchiveName::ArchiveNameForDate(int64_t date) const {
  std::string out = wildcard_;
  std::time_t t = static_cast<std::time_t>(date);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return out;
  for (const Directive& d : kDirectives) {
    int pos = positions_[d.field];
    // A field is filled only where it fits and strftime printed exactly its width.
    if (pos < 0 || static_cast<size_t>(pos) + Width(d.field) > out.size()) continue;
    char buffer[8];
    const char directive[] = {'%', d.letter, '\0'};
    size_t n = std::strftime(buffer, sizeof buffer, directive, &local);
    if (n == static_cast<size_t>(Width(d.field))) out.replace(pos, n, buffer, n);
  }
  return out;
}

}  // namespace stowline
