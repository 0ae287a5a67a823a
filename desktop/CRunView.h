// The wizard's run page: asks whether to run the backup or restore now, then
// shows the operation's status line and progress.
#pragma once

#include "desktop/CSLFormView.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QRadioButton;

namespace stowline {

class CRunView : public CSLFormView {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 151;

  explicit CRunView(CStowlineDoc* document, QWidget* parent = nullptr);

  void OnInitialUpdate() override;
  void SetDefaults() override;
  void OnUpdate(ViewHint hint, const HintArgument& argument) override;

  QString Status() const { return status_; }
  int Progress() const;
  QString Figures() const;

 private:
  void ShowStep();
  void Run();

  QGroupBox* question_;
  QRadioButton* yes_;
  QRadioButton* no_;
  QLabel* statusLine_;
  QLabel* figures_;
  QProgressBar* progress_;
  QString status_;
};

}  // namespace stowline
