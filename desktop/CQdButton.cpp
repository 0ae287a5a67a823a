/*
 * A check box that tags itself with its configuration control number when it is built.
 */
#include "desktop/CQdButton.h"

#include "desktop/ControlId.h"

namespace stowline {

CQdButton::CQdButton(const QString& text, int id, QWidget* parent) : QCheckBox(text, parent) {
  SetControlId(this, id);
}

}  // namespace stowline
