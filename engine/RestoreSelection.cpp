/*
 * Turns the paths and patterns of a restore selection into a checked, plain form and then decides
 * for each member name whether it is restored. Prepare must run first: it rewrites every path
 * through PlainPath and refuses bad patterns, and Selects relies on paths having no "." or empty
 * components and no final "/". A member must pass the path test when there are paths and the
 * pattern test when there are patterns.
 */
#include "engine/RestoreSelection.h"

#include "fsenum/PathMatch.h"

namespace stowline {

namespace {

// The plain form of a selection path, or false when it is refused.
bool PlainPath(const std::string& path, std::string* plain, std::string* error) {
  // A NUL would cut the path short wherever it is later used as a C string, so it is refused
  // outright.
  if (path.find('\0') != std::string::npos) {
    *error = "A path to restore contains a NUL character";
    return false;
  }
  if (!path.empty() && path[0] == '/') {
    *error = "A path to restore must be relative to the backup, not absolute (" + path + ")";
    return false;
  }
  plain->clear();
  size_t start = 0;
  // The loop runs one step past the last "/" so the final component is handled; a trailing "/"
  // gives an empty last part that is skipped. For example "./Photos//2025/" yields "Photos/2025".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (part == "..") {
      *error = "A path to restore must not contain \"..\" (" + path + ")";
      return false;
    }
    if (!part.empty() && part != ".") {
      if (!plain->empty()) plain->push_back('/');
      plain->append(part);
    }
    start = end + 1;
  }
  // A path of only "/"-free dots and slashes, such as "./", collapses to nothing and is refused.
  if (plain->empty()) {
    *error = "A path to restore is empty";
    return false;
  }
  return true;
}

std::string_view LastComponent(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

bool RestoreSelection::Prepare(std::string* error) {
  for (std::string& path : paths) {
    std::string plain;
    if (!PlainPath(path, &plain, error)) return false;
    path = std::move(plain);
  }
  for (const std::string& pattern : patterns) {
    if (pattern.find('\0') != std::string::npos) {
      *error = "A name pattern contains a NUL character";
      return false;
    }
    if (pattern.empty()) {
      *error = "A name pattern is empty";
      return false;
    }
  }
  return true;
}

// Expects `paths` in the plain form Prepare makes them.
bool RestoreSelection::Selects(std::string_view name) const {
  const bool folder = !name.empty() && name.back() == '/';
  const std::string_view plain = folder ? name.substr(0, name.size() - 1) : name;
  if (!paths.empty()) {
    bool below = false;
    for (const std::string& path : paths) {
      // The "/" check keeps "Photos2" from counting as below "Photos"; an equal name selects the
      // member itself.
      below = plain == path || (plain.size() > path.size() && plain[path.size()] == '/' &&
                                plain.substr(0, path.size()) == path);
      if (below) break;
    }
    if (!below) return false;
  }
  if (patterns.empty()) return true;
  // Patterns choose files; the folders they lie in are made as the files need them.
  if (folder) return false;
  // Patterns are matched against the leaf only, so "*.kdbx" selects "a/b/keys.kdbx".
  const std::string_view leaf = LastComponent(plain);
  for (const std::string& pattern : patterns)
    if (PathMatchSpec(leaf, pattern)) return true;
  return false;
}

}  // namespace stowline
