// The main window: menus, toolbar and status bar, the source-tree pane and
// the main view, and the operations that run the engine on a worker thread
// (backup, the two phases of a restore, the archive listing) with their
// progress, cancel and end-of-run handling.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "desktop/FrameLink.h"

class QAction;
class QSplitter;

namespace stowline {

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
  void OnSwitchMode();
  void OnHelp();
  void OnSupport();
  void OnAbout();
  void OnNextPane(int step);
  // The save question of classic mode; false when the caller must not go on.
  bool SaveModified();

  // Operations.
  bool SaveForRun();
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
};

}  // namespace stowline
