// Desktop program figures:
//   - start-up: from the start of main to the main window on screen;
//   - the source tree: opening a folder of 10 000 subfolders;
//   - responsiveness: the longest pause of the event loop while a backup of
//     the corpus runs from the main window.
//   desktop_bench CORPUS
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWindow>
#include <QTemporaryDir>
#include <QSettings>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>

#include "desktop/CMainFrame.h"
#include "desktop/CQdDirsTree.h"
#include "desktop/CQdTreeView.h"
#include "desktop/CStowlineApp.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/Prompts.h"
#include "platform/ProfileFile.h"

using namespace stowline;

namespace {

double StartUp(QElapsedTimer& since, bool wizard) {
  CStowlineApp::StoreWizardMode(wizard);
  since.restart();
  CStowlineApp program;
  if (!program.InitInstance()) return -1;
  program.Show();
  while (!program.Frame()->windowHandle() || !program.Frame()->windowHandle()->isExposed())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  return since.nsecsElapsed() / 1e6;
}

double OpenWideFolder(const QString& scratch) {
  const QString wide = scratch + "/wide";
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
  if (frame.IsRunning()) ended.exec();
  return {longest, run.nsecsElapsed() / 1e9};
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
  QFile::setPermissions(scratch.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Message boxes (the result, the missing scheduler) are acknowledged at once.
  Prompts::SetDialogHandler([](QDialog&) { return int(QMessageBox::Ok); });

  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path() + "/config");
  const double toQt = sinceMain.nsecsElapsed() / 1e6;
  const double classic = StartUp(sinceMain, false);
  const double wizard = StartUp(sinceMain, true);
  std::printf("start-up to the shown window: classic %.1f ms, wizard %.1f ms, plus %.1f ms for Qt (target 500 ms)\n",
              classic, wizard, toQt);
  std::printf("opening a folder of 10000 subfolders: %.1f ms (target 1000 ms)\n", OpenWideFolder(scratch.path()));
  if (argc > 1) {
    auto [longest, seconds] = BackupPauses(scratch.path(), QString::fromLocal8Bit(argv[1]));
    std::printf("backup of the corpus from the window: %.2f s, longest event-loop pause %.1f ms (target 100 ms)\n",
                seconds, longest);
  }
  return 0;
}
