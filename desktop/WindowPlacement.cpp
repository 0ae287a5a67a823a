/*
 * Converts the main window's placement to and from its nine-field "|" text and reads it from or
 * applies it to a widget. The text stores right and bottom as exclusive edges, one past QRect's
 * inclusive right() and bottom(), so Parse subtracts one and Format adds one. The four min/max
 * coordinates pass through the text unchanged; Of leaves them at -1 and ApplyTo does not use them.
 */
#include "desktop/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace stowline {

std::optional<WindowPlacement> WindowPlacement::Parse(const std::string& text) {
  const QStringList parts = QString::fromStdString(text).split(QLatin1Char('|'));
  // For example, "3|-1|-1|-1|-1|10|20|810|620" splits into nine parts; any other count, or any
  // field that is not an integer, gives nullopt.
  if (parts.size() != 9) return std::nullopt;
  int values[9];
  for (int i = 0; i < 9; ++i) {
    bool ok = false;
    values[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  WindowPlacement p;
  p.showState = static_cast<unsigned>(values[0]);
  p.minX = values[1];
  p.minY = values[2];
  p.maxX = values[3];
  p.maxY = values[4];
  // With 10, 20, 810 and 620 the rectangle has its left at 10, its top at 20, a width of 800 and a
  // height of 600.
  p.normal = QRect(QPoint(values[5], values[6]), QPoint(values[7] - 1, values[8] - 1));
  return p;
}

WindowPlacement WindowPlacement::Of(const QWidget& window) {
  WindowPlacement p;
  p.showState = window.isMaximized() ? kMaximised : window.isMinimized() ? kMinimised : kNormal;
  // A window that was never shown normal may report an invalid normal geometry, so its current
  // geometry is used instead.
  p.normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
  return p;
}

std::string WindowPlacement::Format() const {
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
      .arg(showState)
      .arg(minX)
      .arg(minY)
      .arg(maxX)
      .arg(maxY)
      .arg(normal.left())
      .arg(normal.top())
      .arg(normal.right() + 1)
      .arg(normal.bottom() + 1)
      .toStdString();
}

void WindowPlacement::ApplyTo(QWidget& window, bool positionOnly) const {
  // A placement from a screen that is gone would put the window out of reach.
  const QScreen* screen = QGuiApplication::screenAt(normal.topLeft());
  if (screen == nullptr) return;
  // A stored rectangle smaller than the window's minimum size only moves the window, keeping its
  // present size.
  if (positionOnly || normal.width() < window.minimumWidth() || normal.height() < window.minimumHeight()) {
    window.move(normal.topLeft());
  } else {
    window.setGeometry(normal);
  }
  // Only the maximised state is restored; the normal and minimised states both leave the window as
  // the geometry call left it.
  if (!positionOnly && showState == kMaximised) window.setWindowState(Qt::WindowMaximized);
}

}  // namespace stowline
