// A radio button whose state is part of the configuration.
#pragma once

#include <QRadioButton>

namespace stowline {

class CQdRadioButton : public QRadioButton {
  Q_OBJECT
 public:
  CQdRadioButton(const QString& text, int id, QWidget* parent = nullptr);
};

}  // namespace stowline
