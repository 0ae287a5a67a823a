// The question asked when a folder target is found on another disk than the
// one the configuration remembers: back up to this disk from now on?
#pragma once

#include <QString>

class QWidget;

namespace stowline {

// True when the user takes the disk that holds `target` now.
bool AskToUseNewDisk(QWidget* parent, const QString& target);

}  // namespace stowline
