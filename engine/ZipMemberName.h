// Rules for archive member names. A member name is a relative UTF-8 path
// with "/" separators: never absolute, never with an empty, "." or ".."
// component. A folder member's name ends with "/". "\" and ":" are ordinary
// characters, as in Linux file names.
#pragma once

#include <string_view>

namespace stowline {

// True when `name` may be used as a path below a restore folder. A single
// trailing "/" (folder member) is allowed; NUL bytes are not.
bool IsSafeMemberName(std::string_view name);

}  // namespace stowline
