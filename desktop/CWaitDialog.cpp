/*
 * Builds the modal wait dialog shown during a backup or restore: a picture, a header chosen by the
 * kind, a status line, a figures line, a 0–100 progress bar and Cancel. The frame shows the
 * dialog. The first showEvent queues startRequested, and the frame answers by starting the worker
 * and then feeding SetStatus, SetFigures and SetProgress. Cancel, Esc and the close button all
 * pass through reject, which emits cancelRequested before the dialog closes.
 */
#include "desktop/CWaitDialog.h"

#include "desktop/Pictures.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/ControlId.h"

namespace stowline {

CWaitDialog::CWaitDialog(Kind kind, QWidget* parent) : QDialog(parent), kind_(kind) {
  setWindowTitle(tr("Please wait"));
  setModal(true);

  auto* picture = new QLabel(this);
  // The theme's save icon is used when present, otherwise the style's drive picture.
  QIcon icon = QIcon::fromTheme(QStringLiteral("document-save"),
                                style()->standardIcon(QStyle::SP_DriveHDIcon));
  picture->setPixmap(Pictures::At(icon, 48, this));
  picture->setAccessibleName(tr("Backup"));

  header_ = new QLabel(kind == kRestore
                           ? tr("Please wait while the application performs the restore operation...")
                           : tr("Please wait while the application performs the backup operation..."),
                       this);
  SetControlId(header_, 1180);
  header_->setWordWrap(true);

  statusLine_ = new QLabel(tr("Status message"), this);
  SetControlId(statusLine_, 1145);
  // A long status is cut by the display only; the full text stays in status_.
  statusLine_->setMinimumWidth(360);
  // With the Ignored horizontal policy a long status does not widen the dialog past its layout;
  // 360 pixels is the least width the line keeps.
  statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusLine_->setAccessibleName(tr("Status"));

  figures_ = new QLabel(this);
  figures_->setAccessibleName(tr("Overall progress"));

  progress_ = new QProgressBar(this);
  SetControlId(progress_, 1199);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setAccessibleName(tr("Progress"));

  cancel_ = new QPushButton(tr("Cancel"), this);
  SetControlId(cancel_, 2);
  // Cancel goes through reject, the same path Esc and the close button take.
  connect(cancel_, &QPushButton::clicked, this, &CWaitDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addWidget(header_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(statusLine_);
  layout->addWidget(figures_);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
}

void CWaitDialog::SetStatus(const QString& text) {
  status_ = text;
  statusLine_->setText(text);
}

// Out-of-range values are clamped, e.g. 130 shows 100 and -5 shows 0, so Progress never leaves
// 0..100.
void CWaitDialog::SetProgress(int percent) { progress_->setValue(qBound(0, percent, 100)); }

int CWaitDialog::Progress() const { return progress_->value(); }

void CWaitDialog::SetFigures(const QString& text) { figures_->setText(text); }

QString CWaitDialog::Figures() const { return figures_->text(); }

void CWaitDialog::showEvent(QShowEvent* event) {
  // The base class runs first, so the dialog is shown before the start is queued.
  QDialog::showEvent(event);
  // started_ stops a later show, after a hide or a restore from minimised, from asking for a
  // second worker.
  if (started_) return;
  started_ = true;
  // The worker starts only when the dialog is already on screen.
  QTimer::singleShot(0, this, &CWaitDialog::startRequested);
}

void CWaitDialog::reject() {
  // The signal goes out before QDialog::reject closes the dialog, whichever way the user
  // cancelled.
  emit cancelRequested();
  QDialog::reject();
}

}  // namespace stowline
