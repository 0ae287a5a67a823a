// An edit field whose text is part of the configuration. With the password
// echo mode its text is stored scrambled.
#pragma once

#include <QLineEdit>

namespace stowline {

class CQdEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CQdEdit(int id, QWidget* parent = nullptr);
};

}  // namespace stowline
