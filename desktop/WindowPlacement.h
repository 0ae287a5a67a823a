// The main window's placement as "Stowline.ini" keeps it under "Window":
// show state, minimised and maximised positions, and the normal rectangle
// (left, top, right, bottom), separated by "|".
#pragma once

#include <QRect>
#include <optional>
#include <string>

class QWidget;

namespace stowline {

struct WindowPlacement {
  enum ShowState : unsigned { kNormal = 1, kMinimised = 2, kMaximised = 3 };

  unsigned showState = kNormal;
  int minX = -1, minY = -1, maxX = -1, maxY = -1;
  QRect normal;

  // Nine numbers, or nullopt.
  static std::optional<WindowPlacement> Parse(const std::string& text);
  static WindowPlacement Of(const QWidget& window);
  std::string Format() const;
  // Wizard mode keeps only the position (its window has a fixed size). A
  // window stored minimised comes back normal.
  void ApplyTo(QWidget& window, bool positionOnly) const;
};

}  // namespace stowline
