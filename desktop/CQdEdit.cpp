/*
 * Gives a line edit the configuration control id it is built with.
 */
#include "desktop/CQdEdit.h"

#include "desktop/ControlId.h"

namespace stowline {

CQdEdit::CQdEdit(int id, QWidget* parent) : QLineEdit(parent) { SetControlId(this, id); }

}  // namespace stowline
