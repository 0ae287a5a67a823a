// "File exists": asks whether a file at the restore target may be replaced.
// Each button ends the dialog with its number (IDYES, IDYESTOALL, IDNO,
// IDNOTOALL, IDCANCEL); Esc and closing the window mean Cancel.
#pragma once

#include <QDialog>

namespace stowline {

class COverwriteDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 155;
  static constexpr int kPathId = 1187;

  explicit COverwriteDialog(const QString& path, QWidget* parent = nullptr);

  // Shows the dialog for `path` through Prompts and returns the answer.
  static int Ask(QWidget* parent, const QString& path);

  void reject() override;
};

}  // namespace stowline
