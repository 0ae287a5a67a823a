// The progress dialog of classic mode: shown for the length of a backup or
// restore, it asks the frame to start the worker once it is on screen, shows
// the status line and progress, and offers Cancel.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace stowline {

class CWaitDialog : public QDialog {
  Q_OBJECT
 public:
  enum Kind { kBackup = 0, kRestore = 1 };

  explicit CWaitDialog(Kind kind, QWidget* parent = nullptr);

  Kind OperationKind() const { return kind_; }
  void SetStatus(const QString& text);
  void SetProgress(int percent);
  // The run's overall figures, on their own line below the status.
  void SetFigures(const QString& text);
  QString Figures() const;
  QString Status() const { return status_; }
  int Progress() const;
  // Cancel, Esc and the window's close button.
  void reject() override;

 signals:
  // Posted (queued) once the dialog is shown: the frame starts the worker.
  void startRequested();
  // The user cancelled: the frame stops the operation.
  void cancelRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Kind kind_;
  QString status_;
  bool started_ = false;
  QLabel* header_;
  QLabel* statusLine_;
  QLabel* figures_;
  QProgressBar* progress_;
  QPushButton* cancel_;
};

}  // namespace stowline
