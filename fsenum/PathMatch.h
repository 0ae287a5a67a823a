// Shell-style wildcard matching of file names: "*" any run of characters,
// "?" one character, ASCII letters compared without regard to case, several
// patterns separated by ";" (leading spaces ignored), "*.*" matches any name.
#pragma once

#include <string_view>

namespace stowline {

bool PathMatchSpec(std::string_view name, std::string_view patterns);

}  // namespace stowline
