/*
 * Main window: it builds actions from the command table, lays out the source tree beside the main
 * view (the main view alone in wizard mode) and drives backup and restore runs on engine workers.
 * A run goes through SaveForRun and BeginRun, then a worker started either directly or on the
 * progress dialog's start request, which later posts a FrameEvent that event() dispatches. A
 * restore takes two workers: a listing, whose files pass through the overwrite questions on the
 * window's thread, and then the restore itself. run_ holds the stop flag, the progress figures and
 * the restore lists that the workers share, and FinishRun clears the per-run state and deletes a
 * temporary configuration.
 */
#include "desktop/CMainFrame.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QSplitter>
#include <chrono>
#include <future>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QUrlQuery>

#include "config/AppSettings.h"
#include "config/AppFolder.h"
#include "config/ConfigFile.h"
#include "config/TargetDisk.h"
#include "desktop/CBrowseFilesDialog.h"
#include "desktop/COverwriteDialog.h"
#include "desktop/CQdOptionsTab.h"
#include "desktop/CQdTreeView.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/CStowlineView.h"
#include "desktop/CConnectingDialog.h"
#include "desktop/CWaitDialog.h"
#include "desktop/DiskQuestion.h"
#include "desktop/Commands.h"
#include "desktop/EngineWorker.h"
#include "desktop/FrameEvent.h"
#include "desktop/ProgressFigures.h"
#include "desktop/Pictures.h"
#include "desktop/Prompts.h"
#include "desktop/RunState.h"
#include "desktop/WindowPlacement.h"
#include "engine/CZipper.h"
#include "engine/OverwriteCheck.h"
#include "platform/DesktopNotifier.h"
#include "platform/FileUtil.h"
#include "platform/NamedEvent.h"
#include "targets/TargetFactory.h"
#include "platform/ProfileFile.h"
#include "platform/UserScheduler.h"

namespace stowline {
namespace {

// The longest time Cancel blocks the window's thread while it waits for the worker to end.
constexpr auto kCancelWait = std::chrono::milliseconds(10000);
const QString kProgramName = QStringLiteral("Stowline");
// Defaults of the [Help] settings of Stowline.ini.
const char kDefaultHomepage[] = "https://www.quenwick.com/stowline/";
const char kDefaultSupportMail[] = "support@quenwick.com";

// One row per action: its command id, translatable text, shortcut (empty for none), tip, theme
// icon name (empty for none) and the style pixmap used when the theme has no such icon.
struct CommandEntry {
  int id;
  const char* text;
  const char* shortcut;
  const char* tip;  // status text "\n" tooltip, as the string table has them
  const char* icon;
  QStyle::StandardPixmap fallback;
};

// CreateActions builds the actions in this order; the last five rows, which have no tip or icon,
// are placed in no menu or toolbar and are reached through their shortcuts.
const CommandEntry kCommands[] = {
    {CmdNew, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&New backup"), "Ctrl+N", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Create a new backup configuration\nNew"), "document-new", QStyle::SP_FileIcon},
    {CmdOpen, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&Open backup"), "Ctrl+O", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Open a saved backup configuration\nOpen"), "document-open", QStyle::SP_DialogOpenButton},
    {CmdSave, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&Save backup"), "Ctrl+S", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Save the backup configuration\nSave"), "document-save", QStyle::SP_DialogSaveButton},
    {CmdExit, QT_TRANSLATE_NOOP("stowline::CMainFrame", "E&xit"), "Alt+F4", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Quit the application\nExit"), "application-exit", QStyle::SP_DialogCloseButton},
    {CmdRunBackup, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&Run backup now"), "F9", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Run backup now\nRun"), "media-playback-start", QStyle::SP_MediaPlay},
    {CmdCancel, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&Cancel running backup"), "", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Break the current backup operation\nStop"), "process-stop", QStyle::SP_BrowserStop},
    {CmdRestore, QT_TRANSLATE_NOOP("stowline::CMainFrame", "Restore saved backup"), "", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Restore saved backup\nRestore"), "document-revert", QStyle::SP_BrowserReload},
    {CmdSwitchMode, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&Switch to Wizard mode"), "", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Switch to Wizard mode\nWizard mode"), "view-choose", QStyle::SP_ArrowRight},
    {CmdHelp, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&Help contents"), "F1", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Open the user guide\nHelp"), "help-contents", QStyle::SP_DialogHelpButton},
    {CmdHomepage, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&Visit homepage"), "", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Visit our homepage\nHomepage"), "go-home", QStyle::SP_DirHomeIcon},
    {CmdSupport, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&Contact support"), "", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Write to the support\nSupport"), "mail-message-new", QStyle::SP_MessageBoxQuestion},
    {CmdAbout, QT_TRANSLATE_NOOP("stowline::CMainFrame", "&About..."), "", QT_TRANSLATE_NOOP("stowline::CMainFrame", "Display program information and version\nAbout"), "help-about", QStyle::SP_MessageBoxInformation},
    {CmdNextTab, QT_TRANSLATE_NOOP("stowline::CMainFrame", "Next page"), "Ctrl+Tab", "", "", QStyle::SP_CustomBase},
    {CmdPreviousTab, QT_TRANSLATE_NOOP("stowline::CMainFrame", "Previous page"), "Ctrl+Shift+Tab", "", "", QStyle::SP_CustomBase},
    {CmdNextPane, QT_TRANSLATE_NOOP("stowline::CMainFrame", "Next pane"), "F6", "", "", QStyle::SP_CustomBase},
    {CmdPreviousPane, QT_TRANSLATE_NOOP("stowline::CMainFrame", "Previous pane"), "Shift+F6", "", "", QStyle::SP_CustomBase},
    {CmdResetSelection, QT_TRANSLATE_NOOP("stowline::CMainFrame", "Reset selection"), "F12", "", "", QStyle::SP_CustomBase},
};

// Commands that follow the run state: only Cancel while a run goes on,
// everything but Cancel otherwise.
constexpr int kRunStateCommands[] = {CmdNew, CmdOpen, CmdSave, CmdRunBackup, CmdRestore,
                                     CmdCancel, CmdSwitchMode, CmdExit, CmdSupport};

// Starts the program with no arguments and returns whether the process could be started.
bool StartDetached(const QString& program) { return QProcess::startDetached(program, {}); }

// A function-local static holding the starter that OnSwitchMode calls; SetProgramStarter replaces
// it.
CMainFrame::ProgramStarter& Starter() {
  static CMainFrame::ProgramStarter starter = StartDetached;
  return starter;
}

// "Dec 13 2026" from the compiler as "13 Dec 2026".
QString BuildDate() {
  // __DATE__ pads a day below 10 with a space, as in "Mmm  d yyyy"; simplified collapses the
  // double space, so the split still gives three parts.
  const QStringList parts = QString::fromLatin1(__DATE__).simplified().split(QLatin1Char(' '));
  // Any other shape is returned exactly as the compiler gave it.
  if (parts.size() != 3) return QString::fromLatin1(__DATE__);
  return parts[1] + QLatin1Char(' ') + parts[0] + QLatin1Char(' ') + parts[2];
}

// An installed guide under ../share/doc/stowline next to the binary is preferred, canonicalized;
// otherwise the guide path fixed at build time is used.
QString UserGuidePath() {
  const QString installed =
      QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/stowline/guide.html");
  if (QFileInfo::exists(installed)) return QFileInfo(installed).canonicalFilePath();
  return QStringLiteral(STOWLINE_GUIDE_SOURCE);
}

}  // namespace

CMainFrame::CMainFrame(CStowlineDoc* document, bool wizardMode, QWidget* parent)
    : QMainWindow(parent), doc_(document), wizardMode_(wizardMode), run_(RunState::Create(this)) {
  setWindowIcon(Pictures::ProgramIcon());
  // The document knows its frame before any view is created or registered.
  doc_->SetFrame(this);

  treeView_ = new CQdTreeView(doc_);
  mainView_ = new CStowlineView(doc_);
  if (wizardMode_) {
    setCentralWidget(mainView_);
  } else {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->addWidget(treeView_);
    splitter_->addWidget(mainView_);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({200, 550});
    splitter_->setChildrenCollapsible(false);
    setCentralWidget(splitter_);
  }
  // Broadcast order, and so the order of a configuration's keys: the source
  // tree, the main view, then its pages.
  doc_->AddView(treeView_);
  doc_->AddView(mainView_);
  mainView_->CreatePages(treeView_);

  CreateActions();
  // In wizard mode the actions are never added to the window, so their shortcuts do not fire;
  // commands reach SendCommand only from code or the views.
  if (wizardMode_) {
    // One fixed-size window without menu, toolbar or status bar.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The window keeps the wizard view's fixed size.
    setFixedSize(CStowlineView::kWidth, CStowlineView::kHeight);
    connect(doc_, &CStowlineDoc::titleChanged, this, &CMainFrame::UpdateTitle);
    UpdateCommandStates();
    UpdateTitle();
    return;
  }
  // Adding each action to the window makes its shortcut work even for the commands that have no
  // menu entry.
  for (auto& [id, action] : actions_) addAction(action);  // shortcuts work without a menu entry too
  CreateMenusAndToolBar();
  statusBar()->showMessage(tr("Ready"));

  resize(750, 660);
  setMinimumSize(754, 600);
  connect(doc_, &CStowlineDoc::titleChanged, this, &CMainFrame::UpdateTitle);
  UpdateCommandStates();
  UpdateTitle();
}

CMainFrame::~CMainFrame() {
  // A worker still running stops at its next check and posts nowhere.
  run_->RequestStop();
  run_->Detach();
  doc_->SetFrame(nullptr);
  // Joined because destroying a joinable std::thread ends the program; this waits for the last
  // desktop notification to be sent.
  if (notifier_.joinable()) notifier_.join();
}

void CMainFrame::SetProgramStarter(ProgramStarter starter) {
  // An empty starter puts back the default, StartDetached.
  Starter() = starter ? std::move(starter) : ProgramStarter(StartDetached);
}

// --- menus, toolbar and command state ---

void CMainFrame::CreateActions() {
  for (const CommandEntry& entry : kCommands) {
    auto* action = new QAction(tr(entry.text), this);
    // The tip is split at '\n': the first part becomes the status tip and the last the tooltip, so
    // "Run backup now\nRun" gives status "Run backup now" and tooltip "Run". An empty tip yields a
    // single empty part, and neither is set.
    const QStringList tip = (*entry.tip != '\0' ? tr(entry.tip) : QString()).split(QLatin1Char('\n'));
    if (!tip.first().isEmpty()) action->setStatusTip(tip.first());
    if (tip.size() > 1) action->setToolTip(tip.last());
    if (*entry.shortcut != '\0') action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
    if (*entry.icon != '\0')
      action->setIcon(QIcon::fromTheme(QString::fromLatin1(entry.icon), style()->standardIcon(entry.fallback)));
    // The shortcut fires wherever the focus is inside this window.
    action->setShortcutContext(Qt::WindowShortcut);
    const int id = entry.id;
    // Every trigger goes through SendCommand, so a disabled command is refused there as well.
    connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
    actions_[id] = action;
  }
}

void CMainFrame::CreateMenusAndToolBar() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(Action(CmdNew));
  file->addAction(Action(CmdOpen));
  file->addAction(Action(CmdSave));
  file->addSeparator();
  file->addAction(Action(CmdExit));
  QMenu* actions = menuBar()->addMenu(tr("&Actions"));
  actions->addAction(Action(CmdRunBackup));
  actions->addAction(Action(CmdCancel));
  actions->addAction(Action(CmdRestore));
  actions->addSeparator();
  actions->addAction(Action(CmdSwitchMode));
  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(Action(CmdHelp));
  help->addAction(Action(CmdHomepage));
  help->addAction(Action(CmdSupport));
  help->addSeparator();
  help->addAction(Action(CmdAbout));

  QToolBar* bar = addToolBar(tr("Main"));
  bar->setObjectName(QStringLiteral("MainToolBar"));
  // A 0 in this list stands for a toolbar separator.
  for (int id : std::initializer_list<int>{CmdNew, CmdOpen, CmdSave, 0, CmdRunBackup, CmdCancel, CmdRestore, 0, CmdHelp,
                 CmdAbout, CmdHomepage, 0, CmdSwitchMode, 0, CmdExit}) {
    if (id == 0) bar->addSeparator();
    else bar->addAction(Action(id));
  }
}

// Null for a command that has no row in kCommands.
QAction* CMainFrame::Action(int command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

// While running_ is set, Cancel is the only enabled command of the run-state list; when idle,
// every one of them but Cancel is. Commands outside the list, such as CmdHelp, are always enabled.
bool CMainFrame::IsCommandEnabled(int command) const {
  for (int id : kRunStateCommands)
    if (id == command) return running_ ? command == CmdCancel : command != CmdCancel;
  return true;
}

void CMainFrame::UpdateCommandStates() {
  for (auto& [id, action] : actions_) action->setEnabled(IsCommandEnabled(id));
}

void CMainFrame::UpdateTitle() { setWindowTitle(doc_->GetTitle() + QStringLiteral(" - ") + kProgramName); }

void CMainFrame::SendCommand(int command) {
  // The check is repeated here because a shortcut or a queued cancel can arrive after the run
  // state has changed.
  if (!IsCommandEnabled(command)) return;
  switch (command) {
    case CmdNew: OnNew(); break;
    // Opening is left to the views, which handle HintShowManager.
    case CmdOpen: doc_->UpdateAllViews(HintShowManager); break;
    case CmdSave: OnSave(); break;
    case CmdExit: close(); break;
    case CmdRunBackup: OnRunBackup(); break;
    case CmdCancel: OnCancel(); break;
    case CmdRestore: OnRestore(); break;
    case CmdBrowseFiles: OnBrowseFiles(); break;
    case CmdSwitchMode: OnSwitchMode(); break;
    case CmdHelp: OnHelp(); break;
    case CmdHomepage:
      // The address comes from the Homepage key of the [Help] settings, with the built-in default
      // when the key is absent.
      Prompts::OpenUrl(QUrl(QString::fromStdString(AppSettings(doc_->AppFolder())
                                                        .Get("Help", "Homepage", kDefaultHomepage))));
      break;
    case CmdSupport: OnSupport(); break;
    case CmdAbout: OnAbout(); break;
    case CmdNextTab:
      if (!wizardMode_) mainView_->Tabs()->SelectNext();
      break;
    case CmdPreviousTab:
      if (!wizardMode_) mainView_->Tabs()->SelectPrevious();
      break;
    case CmdNextPane: OnNextPane(1); break;
    case CmdPreviousPane: OnNextPane(-1); break;
    case CmdResetSelection: doc_->UpdateAllViews(HintResetSelection); break;
  }
}

void CMainFrame::SendMessage(int message) {
  switch (message) {
    case WM_SERVICE_RESTART: SignalServiceRestart(); break;
    case WM_LIST_ARCHIVES: ListArchives(); break;
    default: break;
  }
}

// Only FrameEvents, which the workers post, are handled here; every FrameEvent counts as consumed,
// whatever its code.
bool CMainFrame::event(QEvent* event) {
  if (event->type() != FrameEvent::EventType()) return QMainWindow::event(event);
  auto* message = static_cast<FrameEvent*>(event);
  switch (message->Code()) {
    case WM_RUN_STATUS: RelayStatus(message->Percent()); break;
    case WM_BACKUP_DONE: OnBackupDone(); break;
    case WM_RESTORE_LISTED: OnRestoreListed(); break;
    case WM_RESTORE_DONE: OnRestoreDone(); break;
    default: break;
  }
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // When the user's save fails or is refused, the window stays open.
  if (!SaveModified()) {
    event->ignore();
    return;
  }
  // A running operation is told to stop; its worker finishes on its own.
  run_->RequestStop();
  // The settings are written while the window still has its geometry, and only then is the run
  // state detached.
  SaveWindowSettings();
  run_->Detach();
  event->accept();
}

// --- document commands ---

bool CMainFrame::SaveModified() {
  // In wizard mode, or when nothing changed, the caller goes ahead without asking.
  if (!doc_->IsModified() || wizardMode_) return true;
  int answer = Prompts::Message(this, tr("Document has been modified. Save changes?"),
                                kProgramName, QMessageBox::Question,
                                QMessageBox::Yes | QMessageBox::No);
  // Any answer but Yes, including closing the box, lets the caller go on without saving.
  if (answer != QMessageBox::Yes) return true;  // No: the changes are dropped
  return OnSave();
}

void CMainFrame::OnNew() {
  if (!SaveModified()) return;
  doc_->NewDocument();
}

bool CMainFrame::OnSave() {
  // An unnamed document makes the views ask for a name, and false stops the caller; for example,
  // closing a modified unnamed configuration and answering Yes leaves the window open.
  if (doc_->PathName().isEmpty()) {
    doc_->UpdateAllViews(HintAskName);
    return false;
  }
  doc_->UpdateAllViews(HintSaveNamed);
  // The save counts as done only when the views have cleared the modified flag.
  return !doc_->IsModified();
}

void CMainFrame::OnSwitchMode() {
  if (!SaveModified()) return;
  // The flipped mode is written and synced before the new instance starts, so that instance reads
  // the new value.
  QSettings settings(QStringLiteral("Quenwick"), QStringLiteral("Stowline"));
  settings.setValue(QStringLiteral("WizardMode"), wizardMode_ ? 0 : 1);
  settings.sync();
  // A new instance is started and then this one closes, going through closeEvent.
  Starter()(QCoreApplication::applicationFilePath());
  close();
}

void CMainFrame::OnHelp() { Prompts::OpenUrl(QUrl::fromLocalFile(UserGuidePath())); }

void CMainFrame::OnSupport() {
  const std::string address =
      AppSettings(doc_->AppFolder()).Get("Help", "SupportMail", kDefaultSupportMail);
  // The address comes from the SupportMail key of the [Help] settings, with the built-in default
  // when the key is absent, and the mailto link carries a fixed subject.
  QUrl mail(QStringLiteral("mailto:") + QString::fromStdString(address));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Stowline 1.6 help"));
  mail.setQuery(query);
  // A wait cursor shows while the desktop passes the link to a mail program.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool opened = Prompts::OpenUrl(mail);
  QApplication::restoreOverrideCursor();
  if (!opened) Prompts::Error(this, tr("Unable to send the mail: no mail program is set up."));
}

void CMainFrame::OnAbout() {
  Prompts::Message(this,
                   tr("%1\nVersion 1.6 (%2)").arg(kProgramName, BuildDate()),
                   tr("About %1").arg(kProgramName), QMessageBox::Information);
}

void CMainFrame::OnNextPane(int step) {
  // Only the split layout has two panes; in wizard mode the command does nothing.
  if (splitter_ == nullptr) return;
  QWidget* panes[] = {treeView_, mainView_};
  int current = treeView_->isAncestorOf(focusWidget()) ? 0 : 1;
  // Adding 2 keeps the remainder non-negative: from the tree (0) with step -1 it gives (0 - 1 + 2)
  // % 2 = 1, the main view.
  int next = (current + step + 2) % 2;
  panes[next]->setFocus(Qt::ShortcutFocusReason);
  // The focus then goes to the first widget in the focus chain, when that widget lies inside the
  // chosen pane.
  if (QWidget* first = panes[next]->nextInFocusChain(); first && panes[next]->isAncestorOf(first))
    first->setFocus(Qt::ShortcutFocusReason);
}

// --- operations ---

bool CMainFrame::SaveForRun() {
  // A named configuration is saved in place, and a save that failed or was refused shows up as the
  // modified flag still being set.
  if (!doc_->PathName().isEmpty()) {
    doc_->UpdateAllViews(HintSaveNamed);
    if (doc_->IsModified()) return false;  // the save failed or was refused
    configPath_ = doc_->PathName();
    temporary_ = false;
  } else {
    // An unnamed configuration is saved under the temporary name, and marked so that FinishRun
    // deletes it and its log.
    configPath_ = doc_->SaveConfiguration(QString::fromLatin1(kTemporaryName), doc_->Name(), true);
    temporary_ = true;
  }
  // An empty path means the temporary save failed.
  return !configPath_.isEmpty();
}

void CMainFrame::BeginRun(int kind, const QString& status) {
  // The stop flag and the figures are reset before anything reads them for the new run.
  run_->ResetStop();
  run_->Control().progress = RunProgress();  // no worker runs now
  running_ = true;
  UpdateCommandStates();
  doc_->UpdateAllViews(HintRunStarted);
  // A progress dialog is made in the split layout, or for a restore started from the browse
  // window; otherwise wizard mode reports through its views.
  if (!wizardMode_ || fromBrowse_) {
    progress_ = new CWaitDialog(static_cast<CWaitDialog::Kind>(kind), this);
    // The dialog is not deleted when it closes; CloseProgressDialog deletes it with deleteLater.
    progress_->setAttribute(Qt::WA_DeleteOnClose, false);
    // Queued, so the dialog's signal returns before OnCancel blocks while it waits for the worker.
    connect(progress_, &CWaitDialog::cancelRequested, this, [this] { SendCommand(CmdCancel); },
            Qt::QueuedConnection);
    // With a dialog, the worker starts only when the dialog asks for it; without one, the callers
    // start it directly.
    connect(progress_, &CWaitDialog::startRequested, this,
            kind == CWaitDialog::kBackup ? &CMainFrame::StartBackupWorker
                                         : &CMainFrame::StartRestoreListing);
  }
  RelayStatus(0, &status);
  if (progress_ != nullptr) progress_->show();
}

void CMainFrame::OnRunBackup() {
  if (!SaveForRun()) return;
  if (!ConfirmTargetDisk()) return;
  BeginRun(CWaitDialog::kBackup, tr("Executing backup..."));
  if (wizardMode_) StartBackupWorker();
}

// The question is asked only when numbered key 1170 equals kTargetFolder and TargetDisk finds
// another disk for the target text in key 1105; any other case goes ahead.
bool CMainFrame::ConfirmTargetDisk() {
  const std::string path = configPath_.toStdString();
  const std::string target = ConfigFile::ReadText(path, 1105);
  if (ConfigFile::ReadNumber(path, 1170, 0).value != kTargetFolder ||
      TargetDisk::Check(path, target) != TargetDisk::State::kOtherDisk)
    return true;
  if (!AskToUseNewDisk(this, QString::fromStdString(target))) return false;
  // The new disk is remembered, so the next run does not ask again.
  TargetDisk::Remember(path, target);
  return true;
}

void CMainFrame::StartBackupWorker() {
  const std::string path = configPath_.toStdString();
  // The worker gets its own copy of the path and posts WM_BACKUP_DONE when the engine returns.
  worker_ = EngineWorker::Start(run_, [path](RunState& state) {
    CZipper engine(path, &state.Control());
    engine.Backup();
  }, WM_BACKUP_DONE);
}

void CMainFrame::OnBackupDone() {
  doc_->UpdateAllViews(HintConfigPath, HintArgument::Text(configPath_));
  running_ = false;
  doc_->UpdateAllViews(HintRunStopped);
  // The number 0 marks a backup's end; OnRestoreDone sends 1.
  doc_->UpdateAllViews(HintRunEnded, HintArgument::Number(0));
  UpdateCommandStates();
  // The service is told about the new run even when the run was cancelled.
  SignalServiceRestart();
  // A cancelled run shows neither a result box nor a notification, and does not advance the
  // wizard.
  if (!run_->StopRequested()) {
    if (wizardMode_) doc_->UpdateAllViews(HintWizardAdvance);
    NotifyIfAway(false);
    ShowResult(false);
  }
  FinishRun(false);
}

void CMainFrame::OnCancel() {
  run_->RequestStop();
  // This blocks the window's thread for up to kCancelWait, 10 s.
  if (worker_) worker_->WaitFor(kCancelWait);
}

void CMainFrame::OnRestore() {
  doc_->SetModifiedFlag(true);  // the save writes the restore page's current choice
  if (!SaveForRun()) {
    // FinishRun will not run for this attempt, so the browse flag is cleared here.
    fromBrowse_ = false;
    return;
  }
  // The browse window's folder is written to key 1192 of [Settings] in the saved configuration,
  // which the worker reads.
  if (fromBrowse_ && !chosenFolder_.isEmpty())
    ProfileFile::Write(configPath_.toStdString(), "Settings", "1192", chosenFolder_.toStdString());
  BeginRun(CWaitDialog::kRestore, tr("Reading archive contents..."));
  // Without a progress dialog nothing will ask for the start, so the listing begins now.
  if (progress_ == nullptr) StartRestoreListing();
}

void CMainFrame::OnBrowseFiles() {
  // Only one browse window is open at a time, and none while a run goes on.
  if (running_ || browse_) return;
  doc_->SetModifiedFlag(true);  // the save writes the restore page's date
  if (!SaveForRun()) return;
  auto* dialog = new CBrowseFilesDialog(configPath_, doc_->restoreTarget, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  browse_ = dialog;
  connect(dialog, &CBrowseFilesDialog::restoreRequested, this, &CMainFrame::RestoreChosen);
  // open() shows the dialog window-modal and returns at once.
  dialog->open();
}

CBrowseFilesDialog* CMainFrame::BrowseDialog() const { return browse_.data(); }

void CMainFrame::RestoreChosen(const RestoreSelection& selection, const QString& folder) {
  if (running_) return;
  fromBrowse_ = true;
  chosen_ = selection;
  chosenFolder_ = folder;
  // After the browse window has gone: the progress dialog takes its place.
  QTimer::singleShot(0, this, &CMainFrame::OnRestore);
}

void CMainFrame::StartRestoreListing() {
  const std::string path = configPath_.toStdString();
  // chosen_ is copied into the lambda because FinishRun resets it on the window's thread.
  worker_ = EngineWorker::Start(run_, [path, chosen = chosen_](RunState& state) {
    // The lists in run_ still hold the previous run's results until they are cleared here.
    state.restoreFiles.clear();
    state.restoreLocation.clear();
    try {
      CZipper engine(path, &state.Control());
      engine.ListBackupContents(state.restoreFiles);
      if (chosen.originalLocation) state.restoreLocation = engine.OriginalLocation();
      RestoreSelection selection = chosen;
      std::string refusal;
      // A selection of everything, or one that Prepare refuses, leaves the whole listing in place.
      if (!selection.All() && selection.Prepare(&refusal)) {
        // Only the chosen files are asked about and counted.
        for (auto it = state.restoreFiles.begin(); it != state.restoreFiles.end();)
          it = selection.Selects(it->first) ? std::next(it) : state.restoreFiles.erase(it);
      }
    } catch (...) {
      // The frame must always get its end message; the log has the reason.
    }
  }, WM_RESTORE_LISTED);
}

void CMainFrame::OnRestoreListed() {
  // A cancelled listing goes straight to the end handling, without overwrite questions.
  if (run_->StopRequested()) {
    OnRestoreDone();
    return;
  }
  const QString status = tr("Checking existing files...");
  RelayStatus(0, &status);
  CheckOverwrite();
  StartRestoreWorker();
}

void CMainFrame::CheckOverwrite() {
  // The original location comes from the listing; otherwise the browse window's folder, or else
  // the restore page's target.
  const std::string folder = chosen_.originalLocation ? run_->restoreLocation
                             : fromBrowse_            ? chosenFolder_.toStdString()
                                                      : doc_->restoreTarget.toStdString();
  // The dialog's button codes map to answers; any other result, closing the box included, is
  // Cancel.
  auto ask = [this](const std::string& path) {
    // The question is parented to the progress dialog while it is shown, so it opens above it.
    QWidget* parent = progress_ ? static_cast<QWidget*>(progress_) : this;
    switch (COverwriteDialog::Ask(parent, QString::fromStdString(path))) {
      case IDYES: return OverwriteAnswer::kYes;
      case IDYESTOALL: return OverwriteAnswer::kYesToAll;
      case IDNO: return OverwriteAnswer::kNo;
      case IDNOTOALL: return OverwriteAnswer::kNoToAll;
      default: return OverwriteAnswer::kCancel;
    }
  };
  bool finished = DecideOverwrites(run_->restoreFiles, folder, ask,
                                   [this] { return run_->StopRequested(); });
  // Questions that stopped short without a stop request turn into one; OnRestoreListed still
  // starts the restore worker afterwards, so WM_RESTORE_DONE always arrives.
  if (!finished && !run_->StopRequested()) {
    run_->RequestStop();
    if (worker_) worker_->WaitFor(kCancelWait);
  }
}

void CMainFrame::StartRestoreWorker() {
  const std::string path = configPath_.toStdString();
  // The worker gets copies of the path and the selection, as the listing worker does.
  worker_ = EngineWorker::Start(run_, [path, chosen = chosen_](RunState& state) {
    try {
      CZipper engine(path, &state.Control());
      engine.Restore(state.restoreFiles, chosen);
    } catch (...) {
      // As above: the end message always follows.
    }
  }, WM_RESTORE_DONE);
}

void CMainFrame::OnRestoreDone() {
  running_ = false;
  doc_->UpdateAllViews(HintRunStopped);
  UpdateCommandStates();
  if (!run_->StopRequested()) {
    // The browse window's restore runs beside the wizard's steps, not as one.
    if (wizardMode_ && !fromBrowse_) doc_->UpdateAllViews(HintWizardAdvance);
    // The number 1 marks a restore's end.
    doc_->UpdateAllViews(HintRunEnded, HintArgument::Number(1));
    NotifyIfAway(true);
    ShowResult(true);
  }
  FinishRun(true);
}

void CMainFrame::FinishRun(bool restore) {
  // The common end of every run: the dialog goes, the browse choices are reset and a temporary
  // configuration is deleted together with its log.
  CloseProgressDialog();
  fromBrowse_ = false;
  chosen_ = RestoreSelection();
  chosenFolder_.clear();
  if (temporary_) {
    RemoveFile(configPath_.toStdString());
    RemoveFile(LogPath(configPath_.toStdString(), restore));
  }
  // The worker handle is dropped only after the files are removed; operationEnded then tells
  // listeners that the frame is idle.
  worker_.reset();
  emit operationEnded();
}

void CMainFrame::ListArchives() {
  // Always a temporary configuration, whether or not the document has a name.
  configPath_ = doc_->SaveConfiguration(QString::fromLatin1(kTemporaryName), doc_->Name(), true);
  if (configPath_.isEmpty()) return;
  temporary_ = true;
  // The archives may be on a server or a slow share: listed on a worker,
  // which a cancelled listing leaves to end on its own.
  auto archives = std::make_shared<std::vector<CArchiveInfo>>();
  // The vector is shared, so a cancelled probe still running writes into memory that it co-owns.
  bool answered = CConnectingDialog::Run(
      this, tr("Looking for backup archives…"),
      [archives, path = configPath_.toStdString()](const CConnectingDialog::Flag& stop) {
        RunControl control;
        // The raw pointer stays valid while the probe runs, because Run's worker holds the shared
        // flag for the whole call.
        control.stopEvent = stop.get();  // Cancel asks the engine to stop too
        CZipper engine(path, &control);
        engine.FindArchives(*archives);
      });
  // A cancelled listing sends no hint, and the views keep what they had.
  if (!answered) return;
  HintArgument listed;
  listed.archives = std::move(*archives);
  doc_->UpdateAllViews(HintArchivesListed, listed);
}

void CMainFrame::ShowResult(bool restore) {
  const RunControl& control = run_->Control();
  const QString operation = restore ? tr("Restore") : tr("Backup");
  // An absent disk is said in plain words before the recorded status.
  const QString disk = control.resultText.find(kDiskNotConnected) != std::string::npos
                           ? tr("The backup disk is not connected.") + QStringLiteral("\n\n")
                           : QString();
  QString text = disk + operation +
                       (control.succeeded ? tr(" completed successfully with the following status:\n")
                                          : tr(" has failed with the following status:\n")) +
                       QString::fromStdString(control.resultText);
  // A temporary configuration is gone when the run ends; the scheduler never sees it.
  if (!restore && !control.succeeded && !temporary_ &&
      ConfigFile::WillBeRetried(configPath_.toStdString(), control.resultText))
    text += QLatin1Char('\n') + tr("The backup will be retried at the next check.");
  // The message is parented to the progress dialog while it is shown, so it appears above it.
  Prompts::Message(progress_ ? static_cast<QWidget*>(progress_) : this, text, kProgramName,
                   control.succeeded ? QMessageBox::Information : QMessageBox::Critical);
}

void CMainFrame::NotifyIfAway(bool restore) {
  // A notification is sent only when the window is minimized or hidden.
  if (!isMinimized() && isVisible()) return;
  const RunControl& control = run_->Control();
  const QString operation = restore ? tr("Restore") : tr("Backup");
  const std::string summary =
      (control.succeeded ? tr("%1 completed").arg(operation) : tr("%1 has failed").arg(operation)).toStdString();
  const std::string body = (doc_->Name() + QStringLiteral(": ")).toStdString() + control.resultText;
  // The previous notification thread is joined first, since assigning to a joinable std::thread
  // ends the program.
  if (notifier_.joinable()) notifier_.join();
  // summary and body are copied into the thread, which builds its own notifier.
  notifier_ = std::thread([summary, body] {
    DesktopNotifier notifier;
    notifier.Notify(summary, body);
  });
}

void CMainFrame::CloseProgressDialog() {
  if (progress_ == nullptr) return;
  // The pointer is cleared after deleteLater, so a later status update takes the no-dialog branch
  // of RelayStatus.
  progress_->accept();
  progress_->deleteLater();
  progress_ = nullptr;
}

void CMainFrame::RelayStatus(int percent, const QString* literal) {
  // A status the worker holds locked for more than 100 ms is skipped; the next update carries
  // fresh text.
  if (!run_->TryLockStatus(std::chrono::milliseconds(100))) return;  // dropped, not queued
  const QString text = literal != nullptr
                           ? *literal
                           : QString::fromStdString(run_->Control().statusText).left(260);
  const RunProgress figures = run_->Control().progress;
  run_->UnlockStatus();
  // Once the run knows its totals the bar shows the whole run, not the current file.
  if (figures.totalsKnown) percent = figures.Percent();
  const QString counts = ProgressFigures(figures);
  if (progress_ != nullptr) {
    progress_->SetStatus(text);
    progress_->SetFigures(counts);
    progress_->SetProgress(percent);
  } else if (wizardMode_) {
    doc_->UpdateAllViews(HintStatus, HintArgument::Text(text));
    doc_->UpdateAllViews(HintRunFigures, HintArgument::Text(counts));
    doc_->UpdateAllViews(HintProgress, HintArgument::Number(percent));
  }
}

void CMainFrame::SignalServiceRestart() {
  std::unique_ptr<NamedEvent> restart = NamedEvent::Open(kRestartEventName);
  // When the service's event could be opened and set, nothing is shown.
  if (restart && restart->Set()) return;
  // The save or the run has happened all the same: said once a start, not
  // after every one.
  if (serviceWarningShown_) return;
  serviceWarningShown_ = true;
  const QString text = tr("Unable to restart the service. Probably it is not running.");
  // Without systemd, only the error is shown; the scheduler cannot be offered.
  if (!UserScheduler::SystemdAvailable()) {
    Prompts::Error(this, text);
    return;
  }
  const int answer = Prompts::Message(
      this, text + QLatin1String("\n\n") + tr("Start the scheduler now? It will also start at each login."),
      QStringLiteral("Stowline"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
  if (answer == QMessageBox::Yes) StartScheduler();
}

void CMainFrame::StartScheduler() {
  // systemctl runs on a worker; the window keeps repainting meanwhile.
  std::string error;
  // The task writes error, which is read only after get() has returned.
  auto started = std::async(std::launch::async, [&error] { return UserScheduler::EnableAndStart(&error); });
  // Polls every 20 ms and handles events for up to 20 ms between polls, user input included.
  while (started.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (started.get()) {
    Prompts::Message(this, tr("The scheduler was started."), QStringLiteral("Stowline"), QMessageBox::Information);
  } else {
    Prompts::Message(this, tr("The scheduler could not be started: %1").arg(QString::fromStdString(error)),
                     QStringLiteral("Stowline"), QMessageBox::Warning);
  }
}

// --- window settings ---

void CMainFrame::RestoreWindowSettings() {
  AppSettings settings(doc_->AppFolder());
  const std::string window = settings.Get("Settings", "Window", "");
  // The placement is applied only when the stored text parses.
  if (auto placement = WindowPlacement::Parse(window)) placement->ApplyTo(*this, wizardMode_);
  const std::string splitters = settings.Get("Settings", "Splitters", "");
  if (!wizardMode_) {
    // Stored as "width|minimum": "200|150" gives the tree a minimum width of 150 px and sizes
    // {200, 550} on a 750 px splitter, with at least 1 px for the main view.
    const QStringList parts = QString::fromStdString(splitters).split(QLatin1Char('|'));
    bool ok1 = false, ok2 = false;
    int width = parts.size() == 2 ? parts[0].toInt(&ok1) : 0;
    int minimum = parts.size() == 2 ? parts[1].toInt(&ok2) : 0;
    if (ok1 && ok2 && width > 0 && splitter_ != nullptr) {
      treeView_->setMinimumWidth(qMax(0, minimum));
      splitter_->setSizes({width, qMax(1, splitter_->width() - width)});
    }
  }
  // The views load their own settings after the window has its placement.
  doc_->UpdateAllViews(HintSettingsLoaded);
}

void CMainFrame::SaveWindowSettings() {
  AppSettings settings(doc_->AppFolder());
  settings.Set("Settings", "Window", WindowPlacement::Of(*this).Format());
  // Wizard mode stores an empty value; the split layout stores the tree's width and minimum width
  // as "width|minimum".
  settings.Set("Settings", "Splitters",
               wizardMode_ ? std::string()
                           : QStringLiteral("%1|%2")
                                 .arg(splitter_ ? splitter_->sizes().value(0) : 0)
                                 .arg(treeView_->minimumWidth())
                                 .toStdString());
  // The document's language is saved with the window settings.
  settings.Set("Settings", "Language", doc_->language.toStdString());
}

}  // namespace stowline
