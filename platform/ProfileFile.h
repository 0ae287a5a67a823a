// Private-profile files: the UTF-16LE INI files that hold configurations and
// settings. Byte-compatible with the Windows profile operations (BOM, CR LF,
// "key=value", keys replaced in place, new keys at the end of their section,
// names matched without regard to ASCII case).
//
// Every write is a read-modify-write under an exclusive flock on the file,
// written to a temporary file in the same folder, synced and renamed over the
// original (keeping its mode), so concurrent writers never lose each other's
// keys and readers never see half a file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ProfileDocument.h"

namespace stowline {

class ProfileFile {
 public:
  // Values read back are cut to this many UTF-16 code units.
  static constexpr size_t kMaxValueUnits = 1023;

  // The value of `key` in `section`, or nullopt when the file, the section or
  // the key is missing (or the file is not valid UTF-16 with a BOM).
  static std::optional<std::string> Read(const std::string& path, const std::string& section,
                                         const std::string& key);

  // All key/value lines of a section in file order (values cut like Read).
  static std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& path,
                                                                      const std::string& section);

  // Replaces or appends one key; creates the file (mode 0600) and the section
  // when missing. False when the file cannot be written.
  static bool Write(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);

  // Removes every key line of a section, keeping its header.
  static bool ClearSection(const std::string& path, const std::string& section);

  // Creates the file with the single line "[Settings]" when it does not exist.
  // True when the file exists afterwards.
  static bool Ensure(const std::string& path);

  // Applies several edits under one lock and one rewrite. The editor sees the
  // current content (empty for a missing or invalid file).
  // With `create` false a missing file is left missing and the call fails.
  static bool Update(const std::string& path, const std::function<void(ProfileDocument&)>& editor,
                     bool create = true);

  // The parsed file; empty when missing or invalid.
  static ProfileDocument Load(const std::string& path);
};

}  // namespace stowline
