// Runs rclone work off the window's thread: the window keeps repainting
// while a local event loop waits, and a small dialog with Cancel appears
// when the work takes longer than half a second. A cancelled piece of work
// runs to its end unseen; its result is dropped.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace stowline {

// False when the user cancelled before `work` ended.
bool RunRcloneWork(QWidget* parent, const QString& text, std::function<void()> work);

}  // namespace stowline
