#include "engine/ZipMemberName.h"

namespace stowline {

bool IsSafeMemberName(std::string_view name) {
  if (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  // Searches rather than a walk over every component: catalogues check
  // every member of every archive in a set.
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.find("//") != std::string_view::npos) return false;  // an empty component
  // A "." or ".." component starts with a dot that starts a component.
  for (size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
    if (dot > 0 && name[dot - 1] != '/') continue;
    size_t end = dot + 1;
    if (end < name.size() && name[end] == '.') ++end;
    if (end == name.size() || name[end] == '/') return false;
  }
  return true;
}

}  // namespace stowline
