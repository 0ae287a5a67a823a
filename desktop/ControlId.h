// Every control with a number carries it as the property "controlId": the
// document's save and load walk reads it, and tests find controls by it.
#pragma once

#include <QWidget>

namespace stowline {

inline constexpr char kControlIdProperty[] = "controlId";

inline void SetControlId(QWidget* widget, int id) {
  widget->setProperty(kControlIdProperty, id);
  widget->setObjectName(QStringLiteral("c%1").arg(id));
}

// 0 when the widget has no number.
inline int ControlId(const QObject* object) {
  return object->property(kControlIdProperty).toInt();
}

// The descendant of `root` with number `id`, or null.
template <class T = QWidget>
T* FindControl(const QObject* root, int id) {
  return root->findChild<T*>(QStringLiteral("c%1").arg(id));
}

}  // namespace stowline
