/*
 * Runs the application's lifetime. InitInstance creates the application folder, the document and
 * the main window, then starts a new document in classic or wizard mode and launches the update
 * check. The destructor tears these down in reverse order, waits for the engine workers, and
 * deletes the temporary configuration's files. The wizard-mode choice is kept in the user's
 * settings.
 */
#include "desktop/CStowlineApp.h"

#include <QCoreApplication>
#include <QSettings>
#include <chrono>

#include "config/AppFolder.h"
#include "desktop/CMainFrame.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/CUpdateCheck.h"
#include "desktop/Commands.h"
#include "desktop/EngineWorker.h"
#include "desktop/Prompts.h"
#include "platform/FileUtil.h"

namespace stowline {
namespace {

constexpr char kModeKey[] = "WizardMode";

QSettings UserSettings() { return QSettings(QStringLiteral("Quenwick"), QStringLiteral("Stowline")); }

}  // namespace

CStowlineApp::CStowlineApp() = default;

CStowlineApp::~CStowlineApp() {
  updateCheck_.reset();  // waits at most 20 s for a check still under way
  // The frame goes before the document it points to.
  frame_.reset();
  doc_.reset();
  // Workers were told to stop when the window closed; each stops within one
  // buffer. A worker stuck in the network is not waited for beyond this.
  EngineWorker::WaitForAll(std::chrono::seconds(30));
  // The folder is empty when InitInstance failed, and then there is nothing to delete.
  if (appFolder_.empty()) return;
  // The temporary configuration, its backup log and its restore log.
  for (const char* suffix : {".slc", ".log", "_restore.log"})
    RemoveFile(appFolder_ + kTemporaryName + suffix);
}

bool CStowlineApp::StoredWizardMode() {
  // The default of 1 gives wizard mode when nothing has been stored.
  return UserSettings().value(QString::fromLatin1(kModeKey), 1).toInt() != 0;
}

void CStowlineApp::StoreWizardMode(bool wizard) {
  QSettings settings = UserSettings();
  settings.setValue(QString::fromLatin1(kModeKey), wizard ? 1 : 0);
  // sync writes the choice at once, not only when the settings object is destroyed.
  settings.sync();
}

bool CStowlineApp::InitInstance() {
  appFolder_ = ApplicationFolder(true);
  if (appFolder_.empty()) {
    Prompts::Error(nullptr, QCoreApplication::translate("CStowlineApp", "Cannot create the application folder (check HOME and XDG_CONFIG_HOME)."));
    return false;
  }
  wizardMode_ = StoredWizardMode();
  doc_ = std::make_unique<CStowlineDoc>(appFolder_, wizardMode_);
  frame_ = std::make_unique<CMainFrame>(doc_.get(), wizardMode_);
  // A new document is opened before the window settings are restored; then classic mode resets the
  // selection and wizard mode starts at step 0.
  doc_->NewDocument();
  frame_->RestoreWindowSettings();
  if (!wizardMode_) {
    frame_->SendCommand(CmdResetSelection);
  } else {
    doc_->wizardStep = 0;
    doc_->UpdateAllViews(HintWizardStep);
  }
  updateCheck_ = std::make_unique<CUpdateCheck>(appFolder_, frame_.get());
  // The update check can ask for the main window to close.
  QObject::connect(updateCheck_.get(), &CUpdateCheck::closeRequested, frame_.get(), &QWidget::close);
  updateCheck_->Start();
  return true;
}

void CStowlineApp::Show() { frame_->show(); }

}  // namespace stowline
