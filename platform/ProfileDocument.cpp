/*
 * Holds an INI-style profile as lines of UTF-16LE text, read from and written back to bytes that
 * begin with the FF FE byte order mark. Lookups find the first "[section]" header matching the
 * trimmed name, then scan up to SectionEnd, the next header, for "key=value" lines. Set, Append
 * and ClearSection edit lines_ in place, so comments, blank lines and other entries keep their
 * order and text across a round trip.
 */
#include "platform/ProfileDocument.h"

#include "platform/Utf.h"

namespace stowline {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The section name of a header line "[name]", or nullopt for other lines.
std::optional<std::u16string_view> HeaderName(std::u16string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != u'[') return std::nullopt;
  size_t close = line.find(u']');
  // A header without "]" takes the rest of the line, so "[ net" gives "net".
  std::u16string_view name = close == std::u16string_view::npos ? line.substr(1)
                                                                 : line.substr(1, close - 1);
  return Trim(name);
}

// Splits "key=value" into trimmed parts; nullopt for lines without "=" or comments.
std::optional<std::pair<std::u16string_view, std::u16string_view>> SplitEntry(
    std::u16string_view line) {
  std::u16string_view t = Trim(line);
  if (t.empty() || t.front() == u';') return std::nullopt;
  // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". Only ";" starts a
  // comment.
  size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) return std::nullopt;
  return std::make_pair(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
}

std::u16string MakeEntry(std::u16string_view key, std::u16string_view value) {
  std::u16string line(key);
  line += u'=';
  line += value;
  return line;
}

}  // namespace

ProfileDocument ProfileDocument::FromBytes(std::string_view bytes, bool* valid) {
  ProfileDocument doc;
  // An odd length, a missing FF FE mark or a zero code unit makes the whole input invalid and
  // yields an empty document.
  bool ok = bytes.size() >= 2 && bytes.size() % 2 == 0 &&
            static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE;
  std::u16string text;
  if (ok) {
    text.reserve(bytes.size() / 2);
    for (size_t i = 2; i < bytes.size(); i += 2) {
      char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
      if (unit == 0) {
        ok = false;
        break;
      }
      text.push_back(unit);
    }
  }
  if (valid) *valid = ok;
  if (!ok) return doc;

  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    // A "\r" before each "\n" is dropped. Text ending in "\n" gives no empty last line.
    size_t stop = (end > start && text[end - 1] == u'\r') ? end - 1 : end;
    doc.lines_.emplace_back(text, start, stop - start);
    start = end + 1;
  }
  return doc;
}

std::string ProfileDocument::ToBytes() const {
  std::string out("\xFF\xFE", 2);
  for (const std::u16string& line : lines_) {
    out += Utf16LeBytes(line);
    // Every line, including the last, is followed by CRLF, so "a\r\nb" comes back as "a\r\nb\r\n".
    out += Utf16LeBytes(u"\r\n");
  }
  return out;
}

// Only the first matching header counts, so entries under a later header of the same name are
// never found by Get, Set or Section.
std::optional<size_t> ProfileDocument::FindSection(std::u16string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = HeaderName(lines_[i]);
    if (name && EqualsIgnoreAsciiCase(*name, Trim(section))) return i;
  }
  return std::nullopt;
}

size_t ProfileDocument::SectionEnd(size_t header) const {
  // The result is the index of the next header, or lines_.size() for the last section.
  size_t i = header + 1;
  while (i < lines_.size() && !HeaderName(lines_[i])) ++i;
  return i;
}

std::optional<std::u16string> ProfileDocument::Get(std::u16string_view section,
                                                   std::u16string_view key) const {
  auto header = FindSection(section);
  if (!header) return std::nullopt;
  for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    auto entry = SplitEntry(lines_[i]);
    if (entry && EqualsIgnoreAsciiCase(entry->first, Trim(key))) return std::u16string(entry->second);
  }
  return std::nullopt;
}

std::vector<std::pair<std::u16string, std::u16string>> ProfileDocument::Section(
    std::u16string_view section) const {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  auto header = FindSection(section);
  if (!header) return out;
  for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
    if (auto entry = SplitEntry(lines_[i]))
      out.emplace_back(std::u16string(entry->first), std::u16string(entry->second));
  }
  return out;
}

void ProfileDocument::Set(std::u16string_view section, std::u16string_view key,
                          std::u16string_view value) {
  auto header = FindSection(section);
  // A missing section is added at the end of the document, header first and then the entry.
  if (!header) {
    lines_.push_back(u"[" + std::u16string(Trim(section)) + u"]");
    lines_.push_back(MakeEntry(Trim(key), value));
    return;
  }
  size_t end = SectionEnd(*header);
  size_t insert_at = *header + 1;
  for (size_t i = *header + 1; i < end; ++i) {
    // insert_at follows the last non-blank line, comments included, so blank lines that close the
    // section stay after the new entry. With "[a]", "x=1", "", "[b]", a new key in section a goes
    // to index 2, before the blank line.
    if (!Trim(lines_[i]).empty()) insert_at = i + 1;
    auto entry = SplitEntry(lines_[i]);
    if (entry && EqualsIgnoreAsciiCase(entry->first, Trim(key))) {
      // A matching key is rewritten where it stands, and any later duplicates in the section are
      // left untouched.
      lines_[i] = MakeEntry(Trim(key), value);
      return;
    }
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), MakeEntry(Trim(key), value));
}

void ProfileDocument::Append(std::u16string_view section, std::u16string_view key,
                             std::u16string_view value) {
  auto header = FindSection(section);
  if (!header) {
    lines_.push_back(u"[" + std::u16string(Trim(section)) + u"]");
    // Unlike Set, Append keeps `key` untrimmed and never replaces an entry, so repeated keys pile
    // up in order.
    lines_.push_back(MakeEntry(key, value));
    return;
  }
  size_t insert_at = *header + 1;
  for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i)
    if (!Trim(lines_[i]).empty()) insert_at = i + 1;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), MakeEntry(key, value));
}

std::optional<std::u16string> ProfileDocument::EntryKey(std::u16string_view line) {
  auto entry = SplitEntry(line);
  if (!entry) return std::nullopt;
  return std::u16string(entry->first);
}

void ProfileDocument::ClearSection(std::u16string_view section) {
  auto header = FindSection(section);
  if (!header) return;
  size_t end = SectionEnd(*header);
  // The header stays, and every line up to the next header goes, including blank lines and
  // comments.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*header + 1),
               lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace stowline
