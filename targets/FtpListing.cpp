/*
 * Turns the raw text of an FTP directory listing into FtpListEntry records. MLSD lines are read as
 * semicolon-separated facts before the name. LIST lines are tried first as Unix-style, then as
 * DOS-style. Every parsed entry passes through Keep, which drops unusable names and marks "." and
 * ".." as folders. Sizes are parsed as unsigned decimals, and any size that would overflow is
 * refused.
 */
#include "targets/FtpListing.h"

#include <array>
#include <cctype>
#include <optional>

#include "targets/FtpLocation.h"

namespace stowline {

namespace {

// Splits on line feeds and drops the carriage returns servers put before them.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines, including a lone "\r", are dropped, so neither LIST parser ever sees an empty
    // line.
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<uint64_t> ParseSize(std::string_view s) {
  if (!AllDigits(s)) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Refuses any value beyond UINT64_MAX. With value 1844674407370955161 and digit 6, the bound
    // (UINT64_MAX-6)/10 is 1844674407370955160, so the number is refused. With digit 5 the bound
    // equals the value, and the result is exactly UINT64_MAX.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool IsDotsName(std::string_view name) { return name == "." || name == ".."; }

bool UsableName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         !HasControlCharacter(name);
}

struct Token {
  std::string_view text;
  size_t end;  // offset just past the token in the line
};

// Splits on spaces and tabs and stops after `maxTokens` tokens, leaving the rest of the line
// unsplit. Each token keeps its end offset so that the name can later be cut from the original
// line with its inner blanks intact.
std::vector<Token> Tokens(std::string_view line, size_t maxTokens) {
  std::vector<Token> tokens;
  size_t pos = 0;
  while (tokens.size() < maxTokens) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size()) break;
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    tokens.push_back({line.substr(start, pos - start), pos});
  }
  return tokens;
}

// The name column: what follows the given offset after one run of blanks.
std::string_view RestAfter(std::string_view line, size_t offset) {
  while (offset < line.size() && (line[offset] == ' ' || line[offset] == '\t')) ++offset;
  return line.substr(offset);
}

bool IsMonth(std::string_view s) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  for (std::string_view m : kMonths) {
    if (EqualsIgnoringCase(s, m)) return true;
  }
  return false;
}

bool IsDayOfMonth(std::string_view s) { return AllDigits(s) && s.size() <= 2; }

// "12:34" or a four-digit year.
bool IsTimeOrYear(std::string_view s) {
  if (AllDigits(s) && s.size() == 4) return true;
  size_t colon = s.find(':');
  return colon != std::string_view::npos && AllDigits(s.substr(0, colon)) &&
         AllDigits(s.substr(colon + 1));
}

// "-rw-r--r-- 1 owner group 1234 Jan 02 12:34 name": the owner or group
// column may be missing, so the date is found by its shape and the size is
// the column before it.
std::optional<FtpListEntry> ParseUnixLine(std::string_view line) {
  static constexpr std::string_view kTypes = "-dlbcps";
  // The first character must be a Unix file-type letter. Any other line is left to the DOS parser.
  if (kTypes.find(line[0]) == std::string_view::npos) return std::nullopt;
  std::vector<Token> tokens = Tokens(line, 9);
  // The date search starts at token 2 so that a size column always sits before it, after the
  // permissions. In the example above, m is 5 when both owner and group are present, and 4 when
  // one of them is missing.
  for (size_t m = 2; m + 2 < tokens.size(); ++m) {
    if (!IsMonth(tokens[m].text) || !IsDayOfMonth(tokens[m + 1].text) ||
        !IsTimeOrYear(tokens[m + 2].text))
      continue;
    std::optional<uint64_t> size = ParseSize(tokens[m - 1].text);
    // A date shape with no number before it does not make this a listing line.
    if (!size) return std::nullopt;
    FtpListEntry entry;
    // The name is the rest of the line, so names with inner blanks stay whole.
    entry.name = std::string(RestAfter(line, tokens[m + 2].end));
    entry.isFile = line[0] == '-';
    entry.size = *size;
    return entry;
  }
  return std::nullopt;
}

// "01-02-24  12:34PM       <DIR>          name" or "... 1234 name".
std::optional<FtpListEntry> ParseDosLine(std::string_view line) {
  std::vector<Token> tokens = Tokens(line, 3);
  if (tokens.size() < 3) return std::nullopt;
  std::string_view date = tokens[0].text;
  // Only the length and the dashes at offsets 2 and 5 are checked. The time token is taken as it
  // comes.
  if (date.size() < 8 || date[2] != '-' || date[5] != '-') return std::nullopt;
  FtpListEntry entry;
  if (tokens[2].text == "<DIR>") {
    entry.isFile = false;
  } else {
    std::optional<uint64_t> size = ParseSize(tokens[2].text);
    if (!size) return std::nullopt;
    entry.isFile = true;
    entry.size = *size;
  }
  entry.name = std::string(RestAfter(line, tokens[2].end));
  return entry;
}

void Keep(std::vector<FtpListEntry>& entries, std::optional<FtpListEntry> entry) {
  if (!entry || !UsableName(entry->name)) return;
  // Dot entries are kept but are never counted as files, whatever type the server gave.
  if (IsDotsName(entry->name)) entry->isFile = false;
  entries.push_back(std::move(*entry));
}

}  // namespace

std::vector<FtpListEntry> ParseMlsdListing(std::string_view text) {
  std::vector<FtpListEntry> entries;
  for (std::string_view line : Lines(text)) {
    // "fact=value;fact=value; name": the name follows the first blank.
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    std::string_view facts = line.substr(0, blank);
    FtpListEntry entry;
    // For "type=dir;modify=x; docs" the facts are "type=dir;modify=x;" and the name is "docs".
    // Everything after the first blank is the name, blanks included.
    entry.name = std::string(line.substr(blank + 1));
    bool typed = false;
    while (!facts.empty()) {
      size_t semicolon = facts.find(';');
      std::string_view fact = facts.substr(0, semicolon);
      facts.remove_prefix(semicolon == std::string_view::npos ? facts.size() : semicolon + 1);
      size_t equals = fact.find('=');
      // Only the type and size facts are read. Other facts, and pieces without "=", are ignored.
      if (equals == std::string_view::npos) continue;
      std::string_view key = fact.substr(0, equals);
      std::string_view value = fact.substr(equals + 1);
      if (EqualsIgnoringCase(key, "type")) {
        typed = true;
        entry.isFile = EqualsIgnoringCase(value, "file");
      } else if (EqualsIgnoringCase(key, "size")) {
        // An unreadable size becomes 0 instead of dropping the entry.
        entry.size = ParseSize(value).value_or(0);
      }
    }
    // Lines without a type fact are dropped, since there is no way to tell whether they are files.
    if (typed) Keep(entries, std::move(entry));
  }
  return entries;
}

std::vector<FtpListEntry> ParseListListing(std::string_view text) {
  std::vector<FtpListEntry> entries;
  for (std::string_view line : Lines(text)) {
    std::optional<FtpListEntry> entry = ParseUnixLine(line);
    if (!entry) entry = ParseDosLine(line);
    Keep(entries, std::move(entry));
  }
  return entries;
}

}  // namespace stowline
