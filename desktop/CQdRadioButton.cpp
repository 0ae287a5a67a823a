/*
 * Gives a radio button its label and the configuration control id it is built with.
 */
#include "desktop/CQdRadioButton.h"

#include "desktop/ControlId.h"

namespace stowline {

CQdRadioButton::CQdRadioButton(const QString& text, int id, QWidget* parent) : QRadioButton(text, parent) {
  SetControlId(this, id);
}

}  // namespace stowline
