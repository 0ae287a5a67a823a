// The text of a run log as the log panes show it.
#pragma once

#include <QString>

namespace stowline {

// The UTF-8 log file's lines; empty when the file is missing.
QString ReadLogText(const QString& path);

}  // namespace stowline
