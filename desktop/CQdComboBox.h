// A combo box whose value is part of the configuration: its text when it is
// editable, else the index of its choice.
#pragma once

#include <QComboBox>

namespace stowline {

class CQdComboBox : public QComboBox {
  Q_OBJECT
 public:
  CQdComboBox(int id, bool editable, QWidget* parent = nullptr);
};

}  // namespace stowline
