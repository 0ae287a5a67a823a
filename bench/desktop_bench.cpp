// Desktop program figures:
//   - start-up: from the start of main to the main window on screen;
//   - the source tree: opening a folder of 10 000 subfolders;
//   - responsiveness: the longest pause of the event loop while a backup of
//     the corpus runs from the main window, while "Test" waits on a server
//     that never answers (until Cancel), and while the FTP folder browser
//     waits for a slow listing.
//   desktop_bench CORPUS
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWindow>
#include <QTemporaryDir>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

#include "config/AppSettings.h"
#include "desktop/CConnectingDialog.h"
#include "desktop/CMainFrame.h"
#include "desktop/COutputView.h"
#include "desktop/CQdComboBox.h"
#include "desktop/CQdEdit.h"
#include "desktop/CQnwFTPBrowser.h"
#include "desktop/ControlId.h"
#include "desktop/EngineWorker.h"
#include "desktop/CQdDirsTree.h"
#include "desktop/CQdTreeView.h"
#include "desktop/CStowlineApp.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/Prompts.h"
#include "platform/ProfileFile.h"
#include "targets/FtpTestServer.h"

using namespace stowline;

namespace {

// Times one start of the program in the given mode, from restarting `since` to the frame's native
// window being exposed; returns -1 if InitInstance fails.
double StartUp(QElapsedTimer& since, bool wizard) {
  CStowlineApp::StoreWizardMode(wizard);
  since.restart();
  CStowlineApp program;
  if (!program.InitInstance()) return -1;
  program.Show();
  // Events are processed in slices of up to 10 ms until the frame has a native window that is
  // exposed, so the time runs to the window being on screen.
  while (!program.Frame()->windowHandle() || !program.Frame()->windowHandle()->isExposed())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  return since.nsecsElapsed() / 1e6;
}

// Builds 10 000 sibling folders, expands the tree down to the scratch folder untimed, then times
// only the expansion of the wide folder plus one pass of pending events; -1 if the tree has no
// item for it.
double OpenWideFolder(const QString& scratch) {
  const QString wide = scratch + "/wide";
  // Names are zero-padded to five digits, e.g. folder00042/inner, and each has a subfolder of its
  // own.
  for (int i = 0; i < 10000; ++i) QDir().mkpath(QStringLiteral("%1/folder%2/inner").arg(wide).arg(i, 5, 10, QLatin1Char('0')));
  CStowlineDoc doc((scratch + "/config/Quenwick/Stowline/").toStdString(), false);
  CMainFrame frame(&doc, false);
  doc.NewDocument();
  frame.SendCommand(CmdResetSelection);
  CQdDirsTree* tree = frame.TreeView()->Tree();
  tree->ExpandPath(scratch.toStdString());
  QTreeWidgetItem* item = tree->FindItem(wide.toStdString());
  if (item == nullptr) return -1;
  QElapsedTimer timer;
  timer.start();
  item->setExpanded(true);
  QApplication::processEvents();
  return timer.nsecsElapsed() / 1e6;
}

// Longest gap between ticks of a 10 ms timer while the backup runs.
std::pair<double, double> BackupPauses(const QString& scratch, const QString& corpus) {
  // Writes configuration 1 directly into its profile file with the corpus as selection, loads it
  // into a shown main frame and runs it through the backup command; returns the longest pause in
  // ms and the run's length in seconds.
  const QString app = scratch + "/config/Quenwick/Stowline/";
  const std::string config = (app + "1.slc").toStdString();
  QDir().mkpath(scratch + "/target");
  ProfileFile::Ensure(config);
  ProfileFile::Update(config, [&](ProfileDocument& doc) {
    doc.Set(u"Settings", u"1098", u"Benchmark");
    doc.Set(u"Settings", u"1170", u"0");
    doc.Set(u"Settings", u"1105", (scratch + "/target").toStdU16String());
    doc.Set(u"Settings", u"1057", u"0");
    doc.Set(u"Settings", u"1053", u"1");
    doc.Set(u"Settings", u"1042", u"2");
    doc.Set(u"Settings", u"1035", u"Bench \\YYYY\\MM\\DD\\hh\\mm\\ss");
    doc.Append(u"Selection", corpus.toStdU16String(), u"3");
  });
  CStowlineDoc doc(app.toStdString(), false);
  CMainFrame frame(&doc, false);
  frame.show();
  doc.LoadConfiguration("1");
  QElapsedTimer sinceTick, run;
  double longest = 0;
  QTimer ticks;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
    sinceTick.restart();
  });
  QEventLoop ended;
  QObject::connect(&frame, &CMainFrame::operationEnded, &ended, &QEventLoop::quit);
  sinceTick.start();
  run.start();
  ticks.start();
  frame.SendCommand(CmdRunBackup);
  // If the command already finished, operationEnded has been sent and exec could wait forever, so
  // the loop is entered only while the frame reports it is running.
  if (frame.IsRunning()) ended.exec();
  return {longest, run.nsecsElapsed() / 1e9};
}

// Measures the longest gap between ticks of a 10 ms timer while it lives.
class PauseMeter {
 public:
  PauseMeter() {
    ticks_.setInterval(10);
    QObject::connect(&ticks_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, sinceTick_.nsecsElapsed() / 1e6);
      sinceTick_.restart();
    });
    sinceTick_.start();
    ticks_.start();
  }
  // Includes the gap since the last tick, so a pause still going on when read counts: 150 ms
  // without a tick gives at least 150.
  double Longest() const { return std::max(longest_, sinceTick_.nsecsElapsed() / 1e6); }

 private:
  QTimer ticks_;
  QElapsedTimer sinceTick_;
  double longest_ = 0;
};

CConnectingDialog* ShownProbeDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<CConnectingDialog*>(w); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

// "Test" of an FTP (kind 1) or cloud (kind 2) target at a loopback server
// that takes the connection and never answers; Cancel after 3 s.
// Returns the longest pause and the time from Cancel to the page's answer.
std::pair<double, double> NeverAnsweringTest(const QString& scratch, int kind) {
  // Accepted sockets are parented to the server so they stay open, unread and unanswered, until it
  // is destroyed.
  QTcpServer silent;
  silent.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = silent.nextPendingConnection()) s->setParent(&silent);
  });
  const QString address = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
  const QString app = scratch + QStringLiteral("/probe%1/Quenwick/Stowline/").arg(kind);
  QDir().mkpath(app);
  // The cloud kind reaches the silent server through this API URL; the FTP kind through the target
  // address set below.
  AppSettings(app.toStdString()).Set("Cloud", "ApiUrl", ("http://" + address + "/").toStdString());
  CStowlineDoc doc(app.toStdString(), false);
  COutputView page(&doc);
  doc.AddView(&page);
  page.OnInitialUpdate();
  page.show();
  FindControl<CQdComboBox>(&page, 1170)->setCurrentIndex(kind);
  FindControl<CQdEdit>(&page, 1105)->setText(kind == 1 ? address + "/backups/" : QStringLiteral("/B/"));
  FindControl<CQdEdit>(&page, 1168)->setText(QStringLiteral("ann"));
  FindControl<CQdEdit>(&page, 1167)->setText(QStringLiteral("secret"));
  QElapsedTimer clock, sinceCancel;
  clock.start();
  QTimer cancel;
  cancel.setInterval(20);
  // Polled every 20 ms: once the probe dialog is visible and 3 s have passed, Cancel is clicked,
  // the now valid sinceCancel keeping it from being clicked again.
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    CConnectingDialog* dialog = ShownProbeDialog();
    if (dialog != nullptr && clock.elapsed() >= 3000 && !sinceCancel.isValid()) {
      sinceCancel.start();
      dialog->CancelButton()->click();
    }
  });
  cancel.start();
  PauseMeter meter;
  // TestTarget returns only with the page's answer, so the meter's ticks fire only if the event
  // loop keeps running inside it.
  page.TestTarget(false);
  const double longest = meter.Longest();
  const double cancelled = sinceCancel.isValid() ? sinceCancel.nsecsElapsed() / 1e6 : -1;
  // Gives engine workers still running up to 10 s to end before the page and document leave scope.
  EngineWorker::WaitForAll(std::chrono::seconds(10));
  return {longest, cancelled};
}

// The FTP folder browser opening a folder whose listing comes after 2 s.
double SlowFtpListing(const QString& scratch) {
  FtpTestServer server;
  FtpTestServer::Options options;
  options.slowListingSeconds = 2;
  for (const char* folder : {"backups/slow/a", "backups/quick"})
    QDir().mkpath(QString::fromStdString(server.home()) + "/" + folder);
  if (!server.Start(options)) return -1;
  const QString app = scratch + "/ftp/Quenwick/Stowline/";
  QDir().mkpath(app);
  CQnwFTPBrowser browser(app.toStdString());
  double longest = -1;
  // The browser's modal run goes through this handler, which shows the browser, expands the slow
  // folder under a PauseMeter and rejects; longest stays -1 if there is no root or no slow child.
  Prompts::SetDialogHandler([&](QDialog& dialog) {
    browser.show();
    QTreeWidgetItem* root = browser.Tree()->topLevelItem(0);
    for (int i = 0; root != nullptr && i < root->childCount(); ++i) {
      if (root->child(i)->text(0) != QStringLiteral("slow")) continue;
      PauseMeter meter;
      root->child(i)->setExpanded(true);
      longest = meter.Longest();
    }
    (void)dialog;
    return int(QDialog::Rejected);
  });
  browser.SetStart(QString::fromStdString(server.Host()) + "/backups", FtpTestServer::kUser,
                   FtpTestServer::kPassword);
  browser.DoModal();
  // Restores main's handler that acknowledges every dialog with Ok.
  Prompts::SetDialogHandler([](QDialog&) { return int(QMessageBox::Ok); });
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  QApplication app(argc, argv);
  QTemporaryDir scratch;
  qputenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toUtf8());
  qputenv("XDG_RUNTIME_DIR", (scratch.path() + "/runtime").toUtf8());
  QDir().mkpath(scratch.path() + "/runtime");
  // Owner-only permissions, as the XDG base directory rules require of XDG_RUNTIME_DIR.
  QFile::setPermissions(scratch.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Message boxes (the result, the missing scheduler) are acknowledged at once.
  Prompts::SetDialogHandler([](QDialog&) { return int(QMessageBox::Ok); });

  // QSettings user files go to the scratch folder too, so the real profile is neither read nor
  // written.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path() + "/config");
  // sinceMain started before QApplication, so toQt includes its construction; StartUp restarts the
  // same timer, keeping Qt's share out of the start-up figures.
  const double toQt = sinceMain.nsecsElapsed() / 1e6;
  const double classic = StartUp(sinceMain, false);
  const double wizard = StartUp(sinceMain, true);
  std::printf("start-up to the shown window: classic %.1f ms, wizard %.1f ms, plus %.1f ms for Qt (target 500 ms)\n",
              classic, wizard, toQt);
  std::printf("opening a folder of 10000 subfolders: %.1f ms (target 1000 ms)\n", OpenWideFolder(scratch.path()));
  for (int kind : {1, 2}) {
    auto [longest, cancel] = NeverAnsweringTest(scratch.path(), kind);
    std::printf("Test of %s target that never answers, cancelled after 3 s: longest event-loop pause %.1f ms "
                "(target 100 ms), Cancel to answer %.1f ms\n",
                kind == 1 ? "an FTP" : "a cloud", longest, cancel);
  }
  std::printf("FTP folder browser, a listing that takes 2 s: longest event-loop pause %.1f ms (target 100 ms)\n",
              SlowFtpListing(scratch.path()));
  // The backup pause is measured only when a corpus is given.
  if (argc > 1) {
    auto [longest, seconds] = BackupPauses(scratch.path(), QString::fromLocal8Bit(argv[1]));
    std::printf("backup of the corpus from the window: %.2f s, longest event-loop pause %.1f ms (target 100 ms)\n",
                seconds, longest);
  }
  return 0;
}
