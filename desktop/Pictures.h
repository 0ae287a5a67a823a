// Pictures the program draws or takes from the icon theme, made for the
// screen's scale so they stay crisp at 200 %: the program's own icon (an
// SVG built into the program when the theme has none) and theme icons
// rendered at the device pixel ratio.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

class QWidget;

namespace stowline {

class Pictures {
 public:
  // The program's icon: the installed theme's, else the built-in SVG.
  static QIcon ProgramIcon();
  // `icon` at `size` (device-independent pixels) for the screen `widget` is on.
  static QPixmap At(const QIcon& icon, int size, const QWidget* widget);
  // The scale of the screens the program shows windows on (the largest).
  static qreal Scale();
};

}  // namespace stowline
