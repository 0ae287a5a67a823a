// The parsed lines of one profile (INI) file, with the Windows profile rules
// for finding, replacing and appending keys. Pure data: no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stowline {

class ProfileDocument {
 public:
  ProfileDocument() = default;

  // Parses UTF-16LE bytes with a byte-order mark. Anything else (no BOM, odd
  // length, NUL units) yields an empty document and `valid` false.
  static ProfileDocument FromBytes(std::string_view bytes, bool* valid = nullptr);
  // BOM, then every line ended by CR LF, in UTF-16LE.
  std::string ToBytes() const;

  std::optional<std::u16string> Get(std::u16string_view section, std::u16string_view key) const;
  std::vector<std::pair<std::u16string, std::u16string>> Section(std::u16string_view section) const;

  // Replaces the key's line in place, or appends it after the section's last
  // entry, or appends the section at the end of the document.
  void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Adds a line at the end of the section without looking for the key: for
  // sections whose keys are case-sensitive paths.
  void Append(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Removes the key lines of a section; the header stays.
  void ClearSection(std::u16string_view section);
  // Removes every line of the section whose key (compared as Set compares
  // keys) `drop` accepts; other lines keep their places.
  template <typename Drop>
  void RemoveKeys(std::u16string_view section, Drop drop) {
    auto header = FindSection(section);
    if (!header) return;
    size_t end = SectionEnd(*header);
    for (size_t i = end; i-- > *header + 1;) {
      auto key = EntryKey(lines_[i]);
      if (key && drop(*key)) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  const std::vector<std::u16string>& Lines() const { return lines_; }

 private:
  // Index of the section's header line, if any.
  std::optional<size_t> FindSection(std::u16string_view section) const;
  // One past the last line that belongs to the section starting at `header`.
  size_t SectionEnd(size_t header) const;
  // The trimmed key of an entry line, nullopt for other lines.
  static std::optional<std::u16string> EntryKey(std::u16string_view line);

  std::vector<std::u16string> lines_;
};

}  // namespace stowline
