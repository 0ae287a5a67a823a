// What a restore gives back of a backup date, and where it goes.
//
// Members are chosen by path and by name pattern: a path selects the member
// of that name and, for a folder, everything below it; a pattern ("*.kdbx",
// the Filter options syntax, several separated by ";") is matched against
// the last component of a file member's name. With both, a member must lie
// below one of the paths and match one of the patterns. Neither: every
// member of the date.
//
// Paths are member names, relative and "/"-separated ("Photos/2025"). They
// are outside input: Prepare refuses a path that is absolute, contains a
// ".." component or a NUL, and a pattern with a NUL, before anything is read
// or written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stowline {

struct RestoreSelection {
  std::vector<std::string> paths;
  std::vector<std::string> patterns;
  // Files go back to the folders they were backed up from instead of the
  // configuration's restore folder.
  bool originalLocation = false;

  bool All() const { return paths.empty() && patterns.empty(); }
  // Checks the paths and patterns and puts the paths in their plain form
  // (no "." or empty components, no final "/"). False with `error` set when
  // one is refused.
  bool Prepare(std::string* error);
  // Whether the member `name` (a folder's ends in "/") is selected; the
  // selection must have been prepared.
  bool Selects(std::string_view name) const;
};

}  // namespace stowline
