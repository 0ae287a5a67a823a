/*
 * The wizard's run step. On HintWizardStep, ShowStep shows the page only at StepRun, resets the
 * question, status and progress, and words the question for backup or restore. On HintWizardNext,
 * Run sends the backup or restore command when Yes is checked and keeps the wizard on this step
 * until the operation ends. While the operation runs, HintStatus, HintProgress and HintRunFigures
 * fill the status line, the progress bar and the figures, and Status, Progress and Figures read
 * them back.
 */
#include "desktop/CRunView.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/WizardTasks.h"

namespace stowline {

CRunView::CRunView(CStowlineDoc* document, QWidget* parent) : CSLFormView(document, kDialogId, parent) {
  question_ = new QGroupBox(this);
  SetControlId(question_, 1144);
  // Plain buttons: the answer is not part of the configuration.
  yes_ = new QRadioButton(tr("&Yes"), question_);
  SetControlId(yes_, 1142);
  no_ = new QRadioButton(tr("&No"), question_);
  SetControlId(no_, 1143);
  auto* answers = new QHBoxLayout(question_);
  answers->addWidget(yes_);
  answers->addWidget(no_);
  answers->addStretch(1);

  auto* statusLabel = new QLabel(tr("Status:"), this);
  SetControlId(statusLabel, 1145);
  statusLine_ = new QLabel(this);
  SetControlId(statusLine_, 1146);
  // A long status is cut by the display only; the full text stays in status_.
  statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusLine_->setAccessibleName(tr("Status"));
  figures_ = new QLabel(this);
  figures_->setAccessibleName(tr("Overall progress"));
  progress_ = new QProgressBar(this);
  SetControlId(progress_, 1199);
  // The range 0–100 matches the clamp applied to HintProgress.
  progress_->setRange(0, 100);
  progress_->setAccessibleName(tr("Progress"));

  auto* status = new QFormLayout;
  status->addRow(statusLabel, statusLine_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(question_);
  layout->addLayout(status);
  layout->addWidget(figures_);
  layout->addWidget(progress_);
  layout->addStretch(1);
}

void CRunView::OnInitialUpdate() {
  // SetDefaults does not touch the progress bar, so it is reset here and in ShowStep.
  SetDefaults();
  progress_->setValue(0);
  // The page never calls WatchValueControls, so answering Yes or No does not mark the document
  // modified.
  MarkLoaded();
}

void CRunView::SetDefaults() {
  yes_->setChecked(true);
  status_.clear();
  statusLine_->clear();
  figures_->clear();
  question_->setTitle(QString());
}

int CRunView::Progress() const { return progress_->value(); }

QString CRunView::Figures() const { return figures_->text(); }

void CRunView::ShowStep() {
  CStowlineDoc* doc = GetDocument();
  if (doc->wizardStep != StepRun) {
    hide();
    return;
  }
  SetDefaults();
  progress_->setValue(0);
  question_->setTitle(doc->wizardTask == TaskRestore ? tr("Run the restore operation now?")
                                                     : tr("Run the backup operation now?"));
  show();
}

void CRunView::Run() {
  CStowlineDoc* doc = GetDocument();
  // At another step, or with No checked, it returns without touching advance or saveAllowed.
  if (doc->wizardStep != StepRun || !yes_->isChecked()) return;
  const int task = doc->wizardTask;
  // The create, modify and execute tasks run a backup; any other task besides restore returns
  // without a command.
  if (task == TaskCreate || task == TaskModify || task == TaskExecute) doc->SendCommand(CmdRunBackup);
  else if (task == TaskRestore) doc->SendCommand(CmdRestore);
  else return;
  // The wizard waits for the operation's end. A run that did not start (a
  // page refused the save and said why) leaves the wizard on this step.
  doc->advance = false;
  if (!doc->FrameIsRunning()) doc->saveAllowed = false;
}

void CRunView::OnUpdate(ViewHint hint, const HintArgument& argument) {
  CSLFormView::OnUpdate(hint, argument);
  switch (hint) {
    case HintWizardStep: ShowStep(); break;
    case HintWizardNext: Run(); break;
    case HintStatus:
      // The full text is kept here because the label may show it cut short.
      status_ = argument.text;
      statusLine_->setText(status_);
      break;
    // Clamped while still 64-bit: 150 becomes 100, -5 becomes 0, and a huge value cannot overflow
    // the int.
    case HintProgress: progress_->setValue(int(std::clamp<int64_t>(argument.number, 0, 100))); break;
    case HintRunFigures: figures_->setText(argument.text); break;
    default: break;
  }
}

}  // namespace stowline
