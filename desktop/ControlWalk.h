// The document's walk over a view's controls: every value control is written
// to section "Settings" under its number, and read back from it, in the value
// forms the engine and the scheduler read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ProfileDocument.h"

namespace stowline {

class CSLFormView;
class Scrambler;

// (key, value) of every value control of `view`, depth first in widget order;
// nested views are left to their own walk.
std::vector<std::pair<std::u16string, std::u16string>> CollectControls(const CSLFormView& view,
                                                                       const Scrambler& scrambler);

// Sets every value control of `view` from `settings` (section "Settings"): a
// missing key leaves the control as it is; an empty value empties edits and
// editable combo boxes and leaves every other control as it is.
void ApplyControls(CSLFormView& view, const ProfileDocument& settings, const Scrambler& scrambler);

}  // namespace stowline
