// The main window: menus, toolbar and status bar, the source-tree pane and
// the main view, and the operations that run the engine on a worker thread
// (backup, the two phases of a restore, the archive listing) with their
// progress, cancel and end-of-run handling.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "desktop/FrameLink.h"
#include "engine/RestoreSelection.h"

class QAction;
class QSplitter;

namespace stowline {

class CBrowseFilesDialog;
class CQdTreeView;
class CStowlineDoc;
class CStowlineView;
class CWaitDialog;
class EngineWorker;
class RunState;

class CMainFrame : public QMainWindow, public FrameLink {
  Q_OBJECT
 public:
  CMainFrame(CStowlineDoc* document, bool wizardMode, QWidget* parent = nullptr);
  ~CMainFrame() override;

  void SendCommand(int command) override;
  void SendMessage(int message) override;

  bool IsRunning() const override { return running_; }
  bool IsCommandEnabled(int command) const;
  QAction* Action(int command) const;
  CStowlineView* MainView() const { return mainView_; }
  CQdTreeView* TreeView() const { return treeView_; }
  CWaitDialog* ProgressDialog() const { return progress_; }
  // The open browse window, or null.
  CBrowseFilesDialog* BrowseDialog() const;
  std::shared_ptr<RunState> State() const { return run_; }

  // Window placement and splitter from "Stowline.ini"; written when the
  // window closes.
  void RestoreWindowSettings();
  void SaveWindowSettings();

  // Starts a program (the switch of mode starts a new instance). Tests replace it.
  using ProgramStarter = std::function<bool(const QString& program)>;
  static void SetProgramStarter(ProgramStarter starter);

 signals:
  // An operation has ended and its end message was handled.
  void operationEnded();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateActions();
  void CreateMenusAndToolBar();
  void UpdateCommandStates();
  void UpdateTitle();

  // Commands.
  void OnNew();
  bool OnSave();
  void OnRunBackup();
  void OnCancel();
  void OnRestore();
  void OnBrowseFiles();
  // Restores what the browse window chose: `folder`, or the original
  // location when it is empty.
  void RestoreChosen(const RestoreSelection& selection, const QString& folder);
  void OnSwitchMode();
  void OnHelp();
  void OnSupport();
  void OnAbout();
  void OnNextPane(int step);
  // The save question of classic mode; false when the caller must not go on.
  bool SaveModified();

  // Operations.
  bool SaveForRun();
  // A folder target found on another disk than the remembered one is used
  // only when the user takes that disk; false when not.
  bool ConfirmTargetDisk();
  void BeginRun(int kind, const QString& status);
  void StartBackupWorker();
  void StartRestoreListing();
  void OnRestoreListed();
  void StartRestoreWorker();
  void OnBackupDone();
  void OnRestoreDone();
  // The clean-up both end messages share: the progress dialog, the scratch
  // configuration and its log, the worker.
  void FinishRun(bool restore);
  void CheckOverwrite();
  void ListArchives();
  void RelayStatus(int percent, const QString* literal = nullptr);
  void ShowResult(bool restore);
  void CloseProgressDialog();
  // Tells the desktop how the run ended when the window is minimised or hidden.
  void NotifyIfAway(bool restore);
  void SignalServiceRestart();
  // Enables and starts the scheduler's user unit and says how that went.
  void StartScheduler();

  CStowlineDoc* doc_;
  bool wizardMode_;
  // The box saying the scheduler could not be told was shown.
  bool serviceWarningShown_ = false;
  QSplitter* splitter_ = nullptr;
  CQdTreeView* treeView_ = nullptr;
  CStowlineView* mainView_ = nullptr;
  std::map<int, QAction*> actions_;

  std::shared_ptr<RunState> run_;
  std::shared_ptr<EngineWorker> worker_;
  bool running_ = false;
  CWaitDialog* progress_ = nullptr;
  QString configPath_;
  bool temporary_ = false;
  QPointer<CBrowseFilesDialog> browse_;
  // The restore the browse window started: what, and where.
  bool fromBrowse_ = false;
  RestoreSelection chosen_;
  QString chosenFolder_;
  // Sends the last end-of-run notification (the bus call may take seconds).
  std::thread notifier_;
};

}  // namespace stowline
