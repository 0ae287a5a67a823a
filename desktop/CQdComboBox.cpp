/*
 * A combo box tagged with its control number; when it is editable, typed text is never added to
 * the list.
 */
#include "desktop/CQdComboBox.h"

#include "desktop/ControlId.h"

namespace stowline {

CQdComboBox::CQdComboBox(int id, bool editable, QWidget* parent) : QComboBox(parent) {
  SetControlId(this, id);
  setEditable(editable);
  if (editable) setInsertPolicy(QComboBox::NoInsert);
}

}  // namespace stowline
