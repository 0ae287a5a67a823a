/*
 * Supplies the program's icon and renders icons at the largest scale of any screen, so they stay
 * sharp wherever a window goes.
 */
#include "desktop/Pictures.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace stowline {

QIcon Pictures::ProgramIcon() {
  return QIcon::fromTheme(QStringLiteral("com.quenwick.Stowline"),
                          QIcon(QStringLiteral(":/stowline/com.quenwick.Stowline.svg")));
}

QPixmap Pictures::At(const QIcon& icon, int size, const QWidget* widget) {
  const qreal scale = widget != nullptr ? widget->devicePixelRatioF() : Scale();
  // A widget at scale 1.0 while another screen runs at 2.0 still gets its 32 px icon drawn at 2.0,
  // which is 64 device pixels.
  return icon.pixmap(QSize(size, size), qMax(scale, Scale()));
}

qreal Pictures::Scale() {
  qreal scale = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  for (const QScreen* screen : QGuiApplication::screens()) scale = qMax(scale, screen->devicePixelRatio());
  return scale;
}

}  // namespace stowline
