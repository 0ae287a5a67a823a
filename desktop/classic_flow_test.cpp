// The classic window used end to end as a user uses it, with the real engine
// on scratch folders: select folders, choose a folder target, save under a
// name, back up, back up again incrementally, restore a date over existing
// files, run a never-saved configuration, delete a configuration, meet a
// target whose disk is away or replaced.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include "config/ConfigFile.h"
#include "config/TargetDisk.h"
#include "desktop/CMainFrame.h"
#include "desktop/CQdDirsTree.h"
#include "desktop/CQdTreeView.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/CStowlineView.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "platform/ProfileFile.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// Relative path -> content of every file below `root`.
QMap<QString, QByteArray> Tree(const QString& root) {
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(root).relativeFilePath(path)] = ReadFile(path);
  }
  return files;
}

QStringList ArchiveMembers(const QString& archive) {
  QProcess unzip;
  unzip.start("unzip", {"-Z1", archive});
  unzip.waitForFinished(30000);
  return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class ClassicFlowTest : public QObject {
  Q_OBJECT

  struct Window {
    ScratchHome home;
    ScriptedPrompts prompts;
    CStowlineDoc doc{home.AppFolderStd(), false};
    CMainFrame frame{&doc, false};

    Window() {
      doc.NewDocument();
      frame.SendCommand(CmdResetSelection);
      frame.show();
    }
    QString Source() const { return home.Path() + "/Données"; }
    QString Target() const { return home.Path() + "/backups"; }
    template <class T>
    T* Control(int id) const {
      T* control = FindControl<T>(&frame, id);
      if (control == nullptr) qFatal("no control %d", id);
      return control;
    }
    CQdDirsTree* DirsTree() const { return frame.TreeView()->Tree(); }

    // Clicks the mark of `path` in the source tree, opening the folders above it.
    void ClickMark(const QString& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
      QTreeWidgetItem* item = DirsTree()->ExpandPath(path.toStdString());
      QVERIFY(item != nullptr);
      DirsTree()->scrollToItem(item);
      QTest::mouseClick(DirsTree()->viewport(), Qt::LeftButton, modifiers, DirsTree()->MarkRect(item).center());
    }
    void ChooseFolderTarget(const QString& folder) {
      frame.MainView()->ShowPage(CStowlineView::kOptions);
      Control<QComboBox>(1170)->setCurrentIndex(0);
      Control<QLineEdit>(1105)->setText(folder);
    }
    void SaveAs(const QString& name) {
      frame.MainView()->ShowPage(CStowlineView::kManager);
      Control<QLineEdit>(1098)->setText(name);
      QTest::mouseClick(Control<QAbstractButton>(1099), Qt::LeftButton);
    }
    bool Run(int command) {
      QSignalSpy ended(&frame, &CMainFrame::operationEnded);
      frame.SendCommand(command);
      return ended.count() > 0 || ended.wait(120000);
    }
    QStringList Archives() const { return QDir(Target()).entryList({"*.zip"}, QDir::Files, QDir::Name); }
  };

 private slots:
  void backupIncrementalRestoreAndDelete() {
    Window w;
    const qint64 past = QDateTime::currentSecsSinceEpoch() - 3600;
    WriteFile(w.Source() + "/lettre.txt", "première version", past);
    WriteFile(w.Source() + "/photos/été.raw", QByteArray(300000, 'p'), past);
    WriteFile(w.Source() + "/photos/2026/mer.raw", QByteArray(5000, 'm'), past);
    WriteFile(w.home.Path() + "/other/skip.txt", "not selected", past);
    QDir().mkpath(w.Target());

    w.ClickMark(w.Source());
    QCOMPARE(w.DirsTree()->GetSelection().size(), size_t(1));
    QCOMPARE(QString::fromStdString(w.DirsTree()->GetSelection().begin()->second), QString("3"));
    QVERIFY(w.doc.IsModified());
    w.ChooseFolderTarget(w.Target());
    w.SaveAs("Données de Zoë");
    QVERIFY2(!w.doc.IsModified(), qPrintable(w.prompts.asked.join("|")));
    QCOMPARE(w.doc.PathName(), w.doc.ConfigurationPath("1"));
    QCOMPARE(w.frame.windowTitle(), QString("Données de Zoë - Stowline"));

    auto* list = w.Control<QTreeWidget>(1103);
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QString("Données de Zoë"));
    QCOMPARE(list->topLevelItem(0)->text(1), QString("Incremental"));
    QCOMPARE(list->topLevelItem(0)->text(2), QString("Never"));

    // First run: everything.
    QVERIFY(w.Run(CmdRunBackup));
    QVERIFY2(w.prompts.asked.contains("Backup completed successfully with the following status:\nSuccess"),
             qPrintable(w.prompts.asked.join("|")));
    QCOMPARE(w.Archives().size(), 1);
    QCOMPARE(list->topLevelItem(0)->text(3), QString("Success"));
    const QMap<QString, QByteArray> firstState = Tree(w.Source());

    // A changed file; the second run takes only that one. A new second keeps
    // the archive names apart.
    WriteFile(w.Source() + "/lettre.txt", "deuxième version, plus longue", past + 60);
    QTest::qWait(1100);
    w.prompts.asked.clear();
    QVERIFY(w.Run(CmdRunBackup));
    QVERIFY2(w.prompts.asked.contains("Backup completed successfully with the following status:\nSuccess"),
             qPrintable(w.prompts.asked.join("|")));
    QCOMPARE(w.Archives().size(), 2);
    const QStringList second = ArchiveMembers(w.Target() + "/" + w.Archives().last());
    QVERIFY2(second.filter(".txt").size() == 1 && second.filter(".raw").isEmpty(), qPrintable(second.join(",")));

    // Restore the first date over a folder that already holds one of its files.
    const QString restored = w.home.Path() + "/restored";
    WriteFile(restored + "/Données/lettre.txt", "local copy");
    w.frame.MainView()->ShowPage(CStowlineView::kRestore);
    auto* dates = w.Control<QTreeWidget>(1181);
    QCOMPARE(dates->topLevelItemCount(), 2);
    dates->setCurrentItem(dates->topLevelItem(1));  // the older date: newest come first
    w.Control<QLineEdit>(1192)->setText(restored);
    QStringList existing;
    w.prompts.AnswerTitled("File exists", [&](QDialog& d) {
      existing << d.findChild<QLabel*>("c1187")->text();
      return int(IDYESTOALL);
    });
    w.prompts.asked.clear();
    QVERIFY(w.Run(CmdRestore));
    QVERIFY2(w.prompts.asked.contains("Restore completed successfully with the following status:\nSuccess"),
             qPrintable(w.prompts.asked.join("|")));
    QCOMPARE(existing, QStringList{restored + "/Données/lettre.txt"});
    QCOMPARE(Tree(restored + "/Données"), firstState);

    // Delete the configuration with its logs.
    QVERIFY(QFile::exists(w.home.AppFolder() + "1.log"));
    QVERIFY(QFile::exists(w.home.AppFolder() + "1_restore.log"));
    w.frame.MainView()->ShowPage(CStowlineView::kManager);
    list->setCurrentItem(list->topLevelItem(0));
    w.prompts.AnswerMessage(QMessageBox::Yes);
    QTest::mouseClick(w.Control<QAbstractButton>(1102), Qt::LeftButton);
    for (const char* file : {"1.slc", "1.log", "1_restore.log"})
      QVERIFY2(!QFile::exists(w.home.AppFolder() + file), file);
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(w.frame.windowTitle(), QString("Untitled - Stowline"));
  }

  void aNeverSavedRunLeavesNoScratchFiles() {
    Window w;
    WriteFile(w.Source() + "/a.txt", "a");
    QDir().mkpath(w.Target());
    w.ClickMark(w.Source());
    w.ChooseFolderTarget(w.Target());
    QVERIFY(w.Run(CmdRunBackup));
    QVERIFY2(w.prompts.asked.contains("Backup completed successfully with the following status:\nSuccess"),
             qPrintable(w.prompts.asked.join("|")));
    QCOMPARE(w.Archives().size(), 1);
    for (const char* file : {"~temporary~.slc", "~temporary~.log"})
      QVERIFY2(!QFile::exists(w.home.AppFolder() + file), file);
    QVERIFY(w.doc.IsModified());
    QVERIFY(w.doc.PathName().isEmpty());
    QVERIFY(!w.frame.windowTitle().startsWith("~"));
  }

  void aRefusedPageStartsNothing() {
    Window w;
    w.ChooseFolderTarget(w.Target());
    w.frame.SendCommand(CmdRunBackup);
    QVERIFY(!w.frame.IsRunning());
    QVERIFY(w.prompts.asked.contains("Please select at least one directory."));
    QVERIFY(!QFile::exists(w.home.AppFolder() + "~temporary~.slc"));
  }

  void defaultsNeverMarkTheTitle() {
    Window w;
    QVERIFY(!w.doc.IsModified());
    QCOMPARE(w.frame.windowTitle(), QString("Untitled - Stowline"));
    w.frame.SendCommand(CmdNew);
    QCOMPARE(w.frame.windowTitle(), QString("Untitled - Stowline"));
  }

  // The remembered disk is written as an unplugged or replaced USB disk would
  // leave it: one mounted at `mountPoint`, not the file system that holds
  // the target now.
  void anAbsentDiskIsSaidAndAnotherIsUsedOnlyWhenTaken() {
    Window w;
    const std::string config = w.home.AppFolderStd() + "1.slc";
    auto rememberDiskAt = [&](const std::string& mountPoint) {
      for (const auto& [key, value] : {std::pair<const char*, std::string>{"UUID", "0d1e2f3a-not-here"},
                                       {"Source", "/dev/sdz1"},
                                       {"Type", "ext4"},
                                       {"MountPoint", mountPoint}})
        QVERIFY(ProfileFile::Write(config, "TargetDisk", key, value));
    };
    auto targetFiles = [&] { return QDir(w.Target()).entryList(QDir::Files | QDir::NoDotAndDotDot); };
    WriteFile(w.Source() + "/a.txt", "a");
    QDir().mkpath(w.Target());
    w.ClickMark(w.Source());
    w.ChooseFolderTarget(w.Target());
    w.SaveAs("Usb");
    QCOMPARE(w.doc.PathName(), w.doc.ConfigurationPath("1"));
    // Saving the target remembered its disk.
    QCOMPARE(TargetDisk::Check(config, w.Target().toStdString()), TargetDisk::State::kPresent);

    // The disk was mounted at the target and is unplugged: the folder is an
    // empty one of the disk below. The run writes nothing and says why.
    rememberDiskAt(w.Target().toStdString());
    w.prompts.asked.clear();
    QVERIFY(w.Run(CmdRunBackup));
    const QString status =
        "Failure - Target directory doesn't exist (" + w.Target() + ": the backup disk is not connected)";
    QVERIFY2(w.prompts.asked.contains("The backup disk is not connected.\n\n"
                                      "Backup has failed with the following status:\n" + status),
             qPrintable(w.prompts.asked.join("|")));
    QCOMPARE(targetFiles(), QStringList());

    // Another disk where the remembered one was mounted: asked; refused, nothing runs.
    const auto here = IdentifyFileSystem(w.Target().toStdString());
    QVERIFY(here);
    rememberDiskAt(here->mountPoint);
    const QString question =
        "The target folder " + w.Target() + " is on another disk than before.\nBack up to this disk from now on?";
    w.prompts.asked.clear();
    w.prompts.AnswerMessage(QMessageBox::No);
    w.frame.SendCommand(CmdRunBackup);
    QVERIFY(!w.frame.IsRunning());
    QVERIFY2(w.prompts.asked.contains(question), qPrintable(w.prompts.asked.join("|")));
    QCOMPARE(targetFiles(), QStringList());
    QCOMPARE(TargetDisk::Check(config, w.Target().toStdString()), TargetDisk::State::kOtherDisk);

    // Taken: the run goes to it, and it is the disk from now on.
    w.prompts.asked.clear();
    w.prompts.AnswerMessage(QMessageBox::Yes);
    QVERIFY(w.Run(CmdRunBackup));
    QVERIFY2(w.prompts.asked.contains("Backup completed successfully with the following status:\nSuccess"),
             qPrintable(w.prompts.asked.join("|")));
    QCOMPARE(w.Archives().size(), 1);
    QCOMPARE(TargetDisk::Check(config, w.Target().toStdString()), TargetDisk::State::kPresent);
  }
};

QTEST_MAIN(ClassicFlowTest)
#include "classic_flow_test.moc"
