// The "File exists" pass of a restore: for every member whose destination
// already exists, the caller's question decides whether it is replaced.
#pragma once

#include <functional>
#include <string>

#include "engine/BackupTypes.h"

namespace stowline {

enum class OverwriteAnswer { kYes, kYesToAll, kNo, kNoToAll, kCancel };

// Visits the members of `files` by path, comparing without regard to ASCII
// case, and asks `ask` (with the destination's full path) about each whose
// destination below `folder` exists; sets or clears its overwrite flag by the
// answer. "to all" answers decide every later member without asking. Before
// each member `stopped` is consulted. False when cancelled or stopped.
bool DecideOverwrites(FileMap& files, const std::string& folder,
                      const std::function<OverwriteAnswer(const std::string& path)>& ask,
                      const std::function<bool()>& stopped = {});

}  // namespace stowline
