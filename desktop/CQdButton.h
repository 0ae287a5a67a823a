// A check box or three-state box whose state is part of the configuration.
#pragma once

#include <QCheckBox>

namespace stowline {

class CQdButton : public QCheckBox {
  Q_OBJECT
 public:
  CQdButton(const QString& text, int id, QWidget* parent = nullptr);
};

}  // namespace stowline
