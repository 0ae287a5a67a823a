// How many processors this process may run on.
#pragma once

namespace stowline {

// The processors of the process's affinity mask (so `taskset` limits the
// engine's threads), at least 1.
unsigned UsableProcessors();

}  // namespace stowline
