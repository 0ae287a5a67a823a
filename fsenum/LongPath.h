// Opening paths of any length the kernel accepts, including paths longer than
// PATH_MAX, by walking their components relative to the parent's descriptor.
#pragma once

#include <string>

#include "platform/UniqueFd.h"

namespace stowline {

// openat() of an absolute or relative path with `flags` (O_CLOEXEC is added).
UniqueFd OpenLongPath(const std::string& path, int flags, int mode = 0);

}  // namespace stowline
