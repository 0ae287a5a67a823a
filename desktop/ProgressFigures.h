// A run's overall figures as the progress dialog and the wizard's run page
// show them: "1 234 / 20 721 files, 412 MB / 1.0 GB, 85 MB/s, about 8 s left",
// and "1 234 files found" before a backup's scan ends.
#pragma once

#include <QString>

#include "engine/RunControl.h"

namespace stowline {

// Empty while there is nothing to count yet.
QString ProgressFigures(const RunProgress& progress);

}  // namespace stowline
