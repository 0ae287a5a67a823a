// The browse window driven as a user drives it, with the real engine: a
// backup date of 100 000 members opens without holding up the window,
// a search finds files by name as it is typed, two checked files are
// restored and nothing else. And a run's end: the progress dialog shows the
// overall figures with the bar at 100 %, and a run that ends while the
// window is hidden is told to the desktop's notification service.
#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include "config/ConfigFile.h"
#include "desktop/BackupTreeModel.h"
#include "desktop/CBrowseFilesDialog.h"
#include "desktop/CMainFrame.h"
#include "desktop/CQdDirsTree.h"
#include "desktop/CQdTreeView.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/CStowlineView.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/CWaitDialog.h"
#include "engine/ArchiveName.h"
#include "tests/notification_server/NotificationServerProcess.h"

using namespace stowline;
using namespace stowline::test;

namespace {

constexpr int kMembers = 100000;

QMap<QString, QByteArray> Tree(const QString& root) {
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(root).relativeFilePath(path)] = ReadFile(path);
  }
  return files;
}

// The longest time the window's event loop went without turning, sampled by
// a timer every 5 ms while it runs.
class LoopWatch {
 public:
  LoopWatch() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    timer_.start();
  }
  qint64 Stop() {
    timer_.stop();
    return std::max(longest_, clock_.elapsed());
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// The classic window on a scratch home, with one folder selected and a
// folder target, as a user sets them up.
struct Window {
  ScratchHome home;
  ScriptedPrompts prompts;
  CStowlineDoc doc{home.AppFolderStd(), false};
  CMainFrame frame{&doc, false};

  // The folder `name` of the scratch home is backed up to "backups" there.
  explicit Window(const QString& name) {
    const QString source = Source(name), target = Target();
    doc.NewDocument();
    frame.SendCommand(CmdResetSelection);
    frame.show();
    QDir().mkpath(source);
    QDir().mkpath(target);
    QTreeWidgetItem* item = frame.TreeView()->Tree()->ExpandPath(source.toStdString());
    if (item == nullptr) qFatal("no tree item for the source");
    frame.TreeView()->Tree()->scrollToItem(item);
    QTest::mouseClick(frame.TreeView()->Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      frame.TreeView()->Tree()->MarkRect(item).center());
    frame.MainView()->ShowPage(CStowlineView::kOptions);
    FindControl<QComboBox>(&frame, 1170)->setCurrentIndex(0);
    FindControl<QLineEdit>(&frame, 1105)->setText(target);
  }
  QString Source(const QString& name) const { return home.Path() + "/" + name; }
  QString Target() const { return home.Path() + "/backups"; }
};

}  // namespace

class BrowseFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void aLargeDateOpensSearchesAndRestoresTwoFiles() {
    // A configuration of one folder, and a backup date whose archive holds
    // 100 000 files in one folder (made by Python's zipfile: quicker than
    // backing up as many files).
    Window w("Données");
    ScratchHome& home = w.home;
    ScriptedPrompts& prompts = w.prompts;
    CStowlineDoc& doc = w.doc;
    CMainFrame& frame = w.frame;
    const QString target = w.Target();
    frame.MainView()->ShowPage(CStowlineView::kManager);
    FindControl<QLineEdit>(&frame, 1098)->setText("Big");
    QTest::mouseClick(FindControl<QAbstractButton>(&frame, 1099), Qt::LeftButton);
    QVERIFY2(!doc.IsModified(), qPrintable(prompts.asked.join("|")));
    const std::string config = doc.PathName().toStdString();

    const int64_t date = 1767225600;  // 2026-01-01
    const std::string archive =
        target.toStdString() + "/" + ArchiveName(ConfigFile::ReadText(config, 1035)).ArchiveNameForDate(date);
    QProcess python;
    python.start("/usr/bin/python3", {"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    t = (2025, 12, 31, 12, 0, 0)
    for i in range(int(sys.argv[2])):
        z.writestr(zipfile.ZipInfo("Données/big/f%06d.txt" % i, t), "file %d\n" % i)
    z.writestr(zipfile.ZipInfo("Données/docs/report.odt", t), "the good report")
    z.writestr(zipfile.ZipInfo("Données/docs/notes.txt", t), "notes")
)", QString::fromStdString(archive), QString::number(kMembers)});
    QVERIFY(python.waitForFinished(120000));
    QCOMPARE(python.exitCode(), 0);
    ConfigFile::WriteResult(config, date, "Success");
    doc.UpdateAllViews(HintConfigPath, HintArgument::Text(doc.PathName()));
    frame.MainView()->ShowPage(CStowlineView::kRestore);
    auto* dates = FindControl<QTreeWidget>(&frame, 1181);
    QCOMPARE(dates->topLevelItemCount(), 1);
    dates->setCurrentItem(dates->topLevelItem(0));

    // The loop's own pauses on this machine, for comparison.
    LoopWatch watch;
    watch.Start();
    QTest::qWait(1500);
    const qint64 idle = watch.Stop();
    // Work on the window's thread never holds it up for more than 100 ms;
    // what a loaded machine adds by itself is allowed for.
    const qint64 allowed = 100 + idle;

    watch.Start();
    frame.SendCommand(CmdBrowseFiles);
    CBrowseFilesDialog* browse = frame.BrowseDialog();
    QVERIFY(browse != nullptr);
    QSignalSpy listed(browse, &CBrowseFilesDialog::listed);
    QVERIFY(listed.wait(120000));
    BackupTreeModel* model = browse->Model();
    QTreeView* view = browse->View();
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex top = model->index(0, 0);
    QCOMPARE(model->data(top).toString(), QString("Données"));
    view->expand(top);
    QTRY_COMPARE(model->rowCount(top), 2);
    const QModelIndex big = model->index(0, 0, top);
    QCOMPARE(model->data(big).toString(), QString("big"));
    view->expand(big);
    view->scrollToBottom();
    QTest::qWait(200);
    QVERIFY(model->rowCount(big) > 0);
    QVERIFY(model->rowCount(big) < kMembers);  // the rest comes as the view needs it
    QCOMPARE(model->data(model->index(0, BackupTreeModel::kSize, big)).toString().isEmpty(), false);
    qint64 longest = watch.Stop();
    qInfo("longest pause of the event loop while opening: %lld ms (idle: %lld ms)", longest, idle);
    QVERIFY2(longest < allowed, qPrintable(QString("opening: %1 ms (idle %2 ms)").arg(longest).arg(idle)));

    // Typed a key at a time; the results follow the text.
    watch.Start();
    QSignalSpy searched(browse, &CBrowseFilesDialog::searched);
    QTest::keyClicks(browse->Search(), "REPORT");
    QTRY_COMPARE_WITH_TIMEOUT(browse->ShownSearch(), QString("REPORT"), 60000);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->data(model->index(0, 0)).toString(), QString("Données/docs/report.odt"));
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);

    browse->Search()->clear();
    QTest::keyClicks(browse->Search(), "f0999*9.txt");
    QTRY_COMPARE_WITH_TIMEOUT(browse->ShownSearch(), QString("f0999*9.txt"), 60000);
    QCOMPARE(model->ResultCount(), 10);  // f099909 ... f099999
    QCOMPARE(model->data(model->index(9, 0)).toString(), QString("Données/big/f099999.txt"));
    model->setData(model->index(9, 0), Qt::Checked, Qt::CheckStateRole);
    browse->Search()->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!model->ShowsResults(), 60000);
    longest = watch.Stop();
    qInfo("longest pause of the event loop while searching: %lld ms", longest);
    QVERIFY2(longest < allowed, qPrintable(QString("searching: %1 ms (idle %2 ms)").arg(longest).arg(idle)));
    QCOMPARE(model->CheckedPaths(),
             (std::vector<std::string>{"Données/big/f099999.txt", "Données/docs/report.odt"}));

    // Restore them into another folder.
    const QString restored = home.Path() + "/restored";
    browse->Folder()->setText(restored);
    QSignalSpy ended(&frame, &CMainFrame::operationEnded);
    QTest::mouseClick(browse->RestoreButton(), Qt::LeftButton);
    QVERIFY(ended.wait(120000));
    QVERIFY2(prompts.asked.contains("Restore completed successfully with the following status:\nSuccess"),
             qPrintable(prompts.asked.join("|")));
    QCOMPARE(Tree(restored), (QMap<QString, QByteArray>{{"Données/big/f099999.txt", "file 99999\n"},
                                                        {"Données/docs/report.odt", "the good report"}}));
    const QByteArray log = ReadFile(home.AppFolder() + "1_restore.log");
    QVERIFY2(log.contains("Files restored: 2\n"), log.constData());
  }

  void figuresOnTheDialogAndANoticeWhenAway() {
    NotificationServerProcess server;
    QCOMPARE(QString::fromStdString(server.Start()), QString());
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(server.address()));

    {
      Window w("Docs");
      CMainFrame& frame = w.frame;
      const QString source = w.Source("Docs");
      const struct {
        const char* what;
        bool away;
      } cases[] = {{"window shown", false}, {"window hidden", true}};
      size_t noticesBefore = 0;
      qint64 written = QDateTime::currentSecsSinceEpoch() - 3600;
      for (const auto& c : cases) {
        // New times: the incremental run takes both files again.
        written += 60;
        WriteFile(source + "/a.txt", QByteArray(3000, 'a'), written);
        WriteFile(source + "/b/c.txt", QByteArray(5000, 'c'), written);
        QString figures;
        int percent = -1;
        w.prompts.AnswerDialog([&](QDialog&) {
          // The result box comes while the progress dialog still shows the end.
          figures = frame.ProgressDialog()->Figures();
          percent = frame.ProgressDialog()->Progress();
          return int(QMessageBox::Ok);
        });
        if (c.away) frame.hide();
        QSignalSpy ended(&frame, &CMainFrame::operationEnded);
        frame.SendCommand(CmdRunBackup);
        QVERIFY(ended.count() > 0 || ended.wait(120000));
        QVERIFY2(figures.startsWith("2 / 2 files, 8.0 kB / 8.0 kB"), qPrintable(c.what + (": " + figures)));
        QCOMPARE(percent, 100);
        if (c.away) {
          QTRY_COMPARE_WITH_TIMEOUT(server.Notices().size(), noticesBefore + 1, 20000);
          const auto notice = server.Notices().back();
          QCOMPARE(QString::fromStdString(notice.summary), QString("Backup completed"));
          QVERIFY2(QString::fromStdString(notice.body).endsWith(": Success"), notice.body.c_str());
        } else {
          QTest::qWait(300);
          QCOMPARE(server.Notices().size(), noticesBefore);
        }
        noticesBefore = server.Notices().size();
        frame.show();
        QTest::qWait(1100);  // a new archive name
      }
    }
    if (oldBus.isNull()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
  }
};

QTEST_MAIN(BrowseFilesTest)
#include "browse_files_test.moc"
