// Wizard mode driven as a new user drives it: the home page, each task's
// steps through Next and Back with the real engine on scratch folders,
// refused steps, Cancel during a run, and the mode switch.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QSpinBox>
#include <QtTest>

#include "desktop/BackupTreeModel.h"
#include "desktop/CBrowseFilesDialog.h"
#include "desktop/CMainFrame.h"
#include "desktop/CQdDirsTree.h"
#include "desktop/CQdTreeView.h"
#include "desktop/CRunView.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/CStowlineView.h"
#include "desktop/CWizardView.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/PageClock.h"
#include "desktop/WizardTasks.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// One program window, in either mode, on a scratch home with a clock that
// stands still (the defaults that hold the moment of creation agree).
struct Window {
  // The scratch home is borrowed and must outlive the window.
  ScratchHome& home;
  // Declared before doc and frame, so the scripted prompts exist before either is built and are
  // destroyed after both.
  ScriptedPrompts prompts;
  // doc precedes frame because members are built in declaration order and frame is handed &doc;
  // swapping them would pass an unbuilt document.
  CStowlineDoc doc;
  CMainFrame frame;

  // Wizard mode starts on the home step and tells the views; classic mode resets the tree
  // selection instead; showing the frame lets mouse clicks reach visible widgets.
  Window(ScratchHome& h, bool wizard) : home(h), doc(h.AppFolderStd(), wizard), frame(&doc, wizard) {
    doc.NewDocument();
    if (wizard) {
      doc.wizardStep = StepHome;
      doc.UpdateAllViews(HintWizardStep);
    } else {
      frame.SendCommand(CmdResetSelection);
    }
    frame.show();
  }
  CStowlineView* View() const { return frame.MainView(); }
  template <class T = QWidget>
  T* Control(int id) const {
    // A missing id aborts the whole run with qFatal, so callers can use the result directly.
    T* control = FindControl<T>(&frame, id);
    if (control == nullptr) qFatal("no control %d", id);
    return control;
  }
  void ClickMark(const QString& path) {
    CQdDirsTree* tree = frame.TreeView()->Tree();
    // Expands the tree down to the path and scrolls it into view, then clicks the centre of the
    // item's mark box as a user would.
    QTreeWidgetItem* item = tree->ExpandPath(path.toStdString());
    QVERIFY(item != nullptr);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->MarkRect(item).center());
  }
  int Step() const { return doc.wizardStep; }
  void Next() { QTest::mouseClick(View()->NextButton(), Qt::LeftButton); }
  // Next on the run step: waits for the operation's end.
  bool NextAndWait() {
    // The spy exists before the click, so an end signalled during Next itself is counted;
    // otherwise it waits up to 120 s.
    QSignalSpy ended(&frame, &CMainFrame::operationEnded);
    Next();
    return ended.count() > 0 || ended.wait(120000);
  }
};

}  // namespace

// Every test builds its own scratch home and window; only the pinned clock is shared.
class WizardTest : public QObject {
  Q_OBJECT

  QDateTime fixedNow_ = QDateTime(QDate(2026, 12, 13), QTime(8, 30, 0));

  // Creates a configuration through the wizard's create task: folder target.
  void CreateThroughWizard(Window& w, const QString& source, const QString& target, bool runNow) {
    // Precondition: the home page offers the create task.
    QVERIFY(w.View()->Home()->IsTaskShown(TaskCreate));
    w.View()->Home()->StartTask(TaskCreate);
    QCOMPARE(w.Step(), int(StepSource));
    // The first Next is refused with a message because nothing is marked yet.
    QVERIFY(w.View()->Explanation().startsWith("Please select at least one directory"));
    w.Next();  // nothing selected yet: refused, stays
    QCOMPARE(w.Step(), int(StepSource));
    QVERIFY(w.prompts.asked.contains("Please select at least one directory."));
    w.ClickMark(source);
    w.Next();
    QCOMPARE(w.Step(), int(StepBackupFile));
    // Index 0 of box 1170 picks the folder target; its path field starts empty and receives the
    // target folder.
    w.Control<QComboBox>(1170)->setCurrentIndex(0);
    QVERIFY(w.Control<QLineEdit>(1105)->text().isEmpty());  // the cloud folder suggestion is gone
    w.Control<QLineEdit>(1105)->setText(target);
    w.Next();
    // When to back up and how long to keep: the schedule and the keep rules.
    QCOMPARE(w.Step(), int(StepSchedule));
    QVERIFY(w.View()->Explanation().startsWith("Please choose when the backup runs"));
    QVERIFY(w.Control<QRadioButton>(1046)->isVisible());
    auto* keepSets = w.frame.findChild<QSpinBox*>("keepSets");
    QVERIFY(keepSets != nullptr && keepSets->isVisible());
    // Defaults are 3 kept sets and fullEvery 30; radio 1092 and 4 sets are chosen here and checked
    // again when modifying.
    QCOMPARE(keepSets->value(), 3);
    QCOMPARE(w.frame.findChild<QSpinBox*>("fullEvery")->value(), 30);
    w.Control<QRadioButton>(1092)->setChecked(true);
    keepSets->setValue(4);
    w.Next();
    QCOMPARE(w.Step(), int(StepName));
    // The name step suggests the source folder's last component, e.g. "Docs" for ".../Docs".
    QCOMPARE(w.Control<QLineEdit>(1098)->text(), QFileInfo(source).fileName());
    w.Next();
    QCOMPARE(w.Step(), int(StepRun));
    // The configuration is written as 1.slc before the run step, the first number in a fresh home.
    QVERIFY(QFile::exists(w.home.AppFolder() + "1.slc"));
    // Radio 1143 skips running, so Next goes straight to the log; otherwise Next starts the run
    // and waits for its end.
    if (!runNow) w.Control<QRadioButton>(1143)->setChecked(true);
    if (runNow) QVERIFY(w.NextAndWait());
    else w.Next();
    QCOMPARE(w.Step(), int(StepBackupLog));
    w.Next();
    QCOMPARE(w.Step(), int(StepHome));
  }

 private slots:
  // The page clock is pinned before each test and released after it.
  void init() { PageClock::SetForTesting([this] { return fixedNow_; }); }
  void cleanup() { PageClock::SetForTesting(nullptr); }

  void homePageShowsTasksForTheFilesOnDisk_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("saved");
    QTest::newRow("none") << QStringList{} << false;
    // The scratch file does not count as a saved configuration; a numbered file does, not only
    // 1.slc.
    QTest::newRow("only the scratch file") << QStringList{"~temporary~.slc"} << false;
    QTest::newRow("a saved configuration") << QStringList{"3.slc"} << true;
  }
  void homePageShowsTasksForTheFilesOnDisk() {
    QFETCH(QStringList, files);
    QFETCH(bool, saved);
    ScratchHome home;
    // These files are not full configurations; the rows expect the task list to follow their names
    // alone.
    for (const QString& file : files) WriteFile(home.AppFolder() + file, "\xff\xfe");
    Window w(home, true);
    CWizardView* page = w.View()->Home();
    QVERIFY(page->isVisible());
    // Create and restore are always offered, the other four only with a saved file, and the
    // mode-switch link stays hidden.
    for (int task : {TaskCreate, TaskRestore}) QVERIFY(page->IsTaskShown(task));
    for (int task : {TaskModify, TaskDelete, TaskStatus, TaskExecute}) QCOMPARE(page->IsTaskShown(task), saved);
    QVERIFY(!page->IsTaskShown(CWizardView::kSwitchLink));
    // Home has no Next button, wizard mode has no menu bar, and the window opens at 750×600.
    QVERIFY(!w.View()->NextButton()->isVisible());
    QVERIFY(w.frame.menuBar()->actions().isEmpty());
    QCOMPARE(w.frame.size(), QSize(750, 600));
  }

  void createMakesTheFileTheClassicWindowMakes() {
    ScratchHome home;
    // A folder name with a non-ASCII letter goes through both modes.
    const QString source = home.Path() + "/Données";
    WriteFile(source + "/a.txt", "a");
    QDir().mkpath(home.Path() + "/backups");
    QByteArray wizardFile;
    {
      // The scope closes the wizard window before the classic one opens on the same home.
      Window w(home, true);
      CreateThroughWizard(w, source, home.Path() + "/backups", true);
      QVERIFY2(w.prompts.asked.contains("Backup completed successfully with the following status:\nSuccess"),
               qPrintable(w.prompts.asked.join("|")));
      wizardFile = ReadFile(home.AppFolder() + "1.slc");
      QVERIFY(w.View()->Home()->IsTaskShown(TaskModify));  // home lists the new file
    }
    // Removing the wizard's file and log lets the classic window save its configuration as 1.slc
    // too.
    QFile::remove(home.AppFolder() + "1.slc");
    QFile::remove(home.AppFolder() + "1.log");
    {
      Window w(home, false);
      w.ClickMark(source);
      w.Control<QComboBox>(1170)->setCurrentIndex(0);
      w.Control<QLineEdit>(1105)->setText(home.Path() + "/backups");
      // The wizard took the file name from the folder's name; here it is typed.
      w.Control<QLineEdit>(1035)->setText("Données \\YYYY-\\MM-\\DD \\hh \\mm \\ss");
      w.Control<QLineEdit>(1098)->setText("Données");
      // The same schedule radio and keep count the wizard helper chose.
      w.Control<QRadioButton>(1092)->setChecked(true);
      w.frame.findChild<QSpinBox*>("keepSets")->setValue(4);
      // The block's end closes the classic window before 1.slc is read.
      QTest::mouseClick(w.Control<QAbstractButton>(1099), Qt::LeftButton);
    }
    const QByteArray classicFile = ReadFile(home.AppFolder() + "1.slc");
    // The wizard's run recorded its result; the settings before it are the same.
    const QByteArray marker = QByteArray("[\0L\0a\0s\0t\0R\0u\0n\0]\0", 18);
    // The 18-byte marker starts the section the run adds; each file is compared up to it, or whole
    // when it is absent.
    QCOMPARE(wizardFile.left(wizardFile.indexOf(marker)), classicFile.left(classicFile.indexOf(marker) < 0 ? classicFile.size() : classicFile.indexOf(marker)));
  }

  void backFromTheFirstStepReturnsHome() {
    ScratchHome home;
    Window w(home, true);
    w.View()->Home()->StartTask(TaskCreate);
    QCOMPARE(w.Step(), int(StepSource));
    // Back on the first step returns to home.
    QTest::mouseClick(w.View()->BackButton(), Qt::LeftButton);
    QCOMPARE(w.Step(), int(StepHome));
    QVERIFY(w.View()->Home()->isVisible());
  }

  void modifyDeleteStatusAndExecute() {
    ScratchHome home;
    const QString source = home.Path() + "/Docs";
    WriteFile(source + "/a.txt", "first");
    QDir().mkpath(home.Path() + "/backups");
    Window w(home, true);
    // Created without a run, so the execute task makes the first backup.
    CreateThroughWizard(w, source, home.Path() + "/backups", false);

    // Execute now: pick it, run, see the log.
    w.View()->Home()->StartTask(TaskExecute);
    QCOMPARE(w.Step(), int(StepList));
    // The list widget stays the same across tasks, so this pointer is reused for status, modify
    // and delete.
    auto* list = w.Control<QTreeWidget>(1103);
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    w.Next();
    QCOMPARE(w.Step(), int(StepRun));
    QVERIFY(w.NextAndWait());
    QCOMPARE(w.Step(), int(StepBackupLog));
    // The log control is read through its plainText property; the run ended in Success.
    QVERIFY(w.Control<QWidget>(1173)->property("plainText").toString().contains("Success"));
    w.Next();

    // Status: the list, then the backup log, then the restore log.
    w.View()->Home()->StartTask(TaskStatus);
    // Status only shows logs: list, backup log, restore log, then home, with nothing run.
    list->setCurrentItem(list->topLevelItem(0));
    w.Next();
    QCOMPARE(w.Step(), int(StepBackupLog));
    w.Next();
    QCOMPARE(w.Step(), int(StepRestoreLog));
    w.Next();
    QCOMPARE(w.Step(), int(StepHome));

    // Modify: answering No at the run step saves nothing and runs nothing.
    w.View()->Home()->StartTask(TaskModify);
    list->setCurrentItem(list->topLevelItem(0));
    w.Next();
    QCOMPARE(w.Step(), int(StepSource));
    // The saved selection and the settings chosen at creation come back.
    QVERIFY(!w.frame.TreeView()->Tree()->GetSelection().empty());  // the selection was loaded
    w.Next();
    QCOMPARE(w.Step(), int(StepBackupFile));
    w.Next();
    QCOMPARE(w.Step(), int(StepSchedule));
    QCOMPARE(w.frame.findChild<QSpinBox*>("keepSets")->value(), 4);  // as saved
    QVERIFY(w.Control<QRadioButton>(1092)->isChecked());
    w.Next();
    QCOMPARE(w.Step(), int(StepRun));
    w.Control<QRadioButton>(1143)->setChecked(true);
    w.Next();
    QCOMPARE(w.Step(), int(StepBackupLog));
    w.Next();

    // Delete: a refused step without a choice, then the file and its logs go.
    w.View()->Home()->StartTask(TaskDelete);
    // Clearing both the selection and the current item makes Next refuse; the prompt log is
    // cleared so only this refusal is checked.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    w.prompts.asked.clear();
    w.Next();
    QCOMPARE(w.Step(), int(StepList));
    QVERIFY(w.prompts.asked.contains("Please select a backup configuration."));
    list->setCurrentItem(list->topLevelItem(0));
    // Yes answers the delete confirmation.
    w.prompts.AnswerMessage(QMessageBox::Yes);
    w.Next();
    QCOMPARE(w.Step(), int(StepHome));
    QVERIFY(!QFile::exists(home.AppFolder() + "1.slc"));
    QVERIFY(!QFile::exists(home.AppFolder() + "1.log"));
    // With no saved file left, the modify task disappears from home.
    QVERIFY(!w.View()->Home()->IsTaskShown(TaskModify));
  }

  void restoreByDateAndFromAnArchive() {
    ScratchHome home;
    const QString source = home.Path() + "/Docs";
    const QString backups = home.Path() + "/backups";
    WriteFile(source + "/letter.txt", "first");
    QDir().mkpath(backups);
    Window w(home, true);
    // Run once so an archive exists to restore from.
    CreateThroughWizard(w, source, backups, true);
    const QString restored = home.Path() + "/restored";
    // An older local copy makes the restore meet an existing file; Yes to all overwrites it, as
    // the later read of "first" shows.
    WriteFile(restored + "/Docs/letter.txt", "local");
    w.prompts.AnswerTitled("File exists", [](QDialog&) { return int(IDYESTOALL); });

    // By date.
    w.View()->Home()->StartTask(TaskRestore);
    auto* list = w.Control<QTreeWidget>(1103);
    QCOMPARE(list->topLevelItemCount(), 2);  // the configuration and the archive row
    list->setCurrentItem(list->topLevelItem(0));
    w.Next();
    QCOMPARE(w.Step(), int(StepRestoreSource));
    w.Next();
    QCOMPARE(w.Step(), int(StepRestorePoint));
    auto* dates = w.Control<QTreeWidget>(1181);
    // One run gives one restore point, with the run's status in column 1.
    QCOMPARE(dates->topLevelItemCount(), 1);
    // A configuration's restore chooses a date, not an archive.
    QVERIFY(!dates->topLevelItem(0)->text(0).endsWith(".zip"));
    QCOMPARE(dates->topLevelItem(0)->text(1), QString("Success"));
    dates->setCurrentItem(dates->topLevelItem(0));

    // "Choose files..." at this step: the browse window restores a found file
    // at once, and the wizard stays where it was.
    QPushButton* choose = nullptr;
    // The button has no id in this test, so it is found by its text.
    for (QPushButton* button : w.frame.findChildren<QPushButton*>())
      if (button->text() == "Choose files...") choose = button;
    QVERIFY(choose != nullptr && choose->isVisible());
    QTest::mouseClick(choose, Qt::LeftButton);
    CBrowseFilesDialog* browse = w.frame.BrowseDialog();
    QVERIFY(browse != nullptr);
    // Waits up to 60 s for the browse window to list the backup.
    QTRY_VERIFY_WITH_TIMEOUT(browse->Listed(), 60000);
    // An upper-case search finds letter.txt, so the search ignores case.
    browse->Search()->setText("LETTER");
    QTRY_COMPARE_WITH_TIMEOUT(browse->ShownSearch(), QString("LETTER"), 60000);
    QCOMPARE(browse->Model()->ResultCount(), 1);
    browse->Model()->setData(browse->Model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // The single result is checked and restored under "chosen", keeping its Docs folder.
    browse->Folder()->setText(home.Path() + "/chosen");
    {
      QSignalSpy chosenEnded(&w.frame, &CMainFrame::operationEnded);
      QTest::mouseClick(browse->RestoreButton(), Qt::LeftButton);
      QVERIFY(chosenEnded.wait(120000));
    }
    QCOMPARE(ReadFile(home.Path() + "/chosen/Docs/letter.txt"), QByteArray("first"));
    // The browse restore leaves the wizard on the same step.
    QCOMPARE(w.Step(), int(StepRestorePoint));

    w.Next();
    QCOMPARE(w.Step(), int(StepRestoreTarget));
    w.Control<QLineEdit>(1192)->setText(restored);
    w.Next();
    QCOMPARE(w.Step(), int(StepRun));
    QVERIFY(w.NextAndWait());
    QCOMPARE(w.Step(), int(StepRestoreLog));
    // The local copy was replaced by the backed-up text.
    QCOMPARE(ReadFile(restored + "/Docs/letter.txt"), QByteArray("first"));
    w.Next();

    // The configuration is lost: only the archives remain.
    QFile::remove(home.AppFolder() + "1.slc");
    // The restored folder goes too, so the archive restore starts from an empty target.
    QDir(restored).removeRecursively();
    w.View()->Home()->StartTask(TaskRestore);
    // With no configuration only the archive row is offered.
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QString("- Restore directly from backup archive -"));
    list->setCurrentItem(list->topLevelItem(0));
    w.Next();
    QCOMPARE(w.Step(), int(StepRestoreSource));
    // Here the source is the backups folder, picked as a folder target.
    w.Control<QComboBox>(1170)->setCurrentIndex(0);
    w.Control<QLineEdit>(1105)->setText(backups);
    w.Next();
    QCOMPARE(w.Step(), int(StepRestorePoint));
    QVERIFY(w.View()->Explanation().startsWith("Please choose archive"));
    QCOMPARE(dates->topLevelItemCount(), 1);
    QVERIFY(dates->topLevelItem(0)->text(0).endsWith(".zip"));
    dates->setCurrentItem(dates->topLevelItem(0));
    w.Next();
    w.Control<QLineEdit>(1192)->setText(restored);
    w.Next();
    QCOMPARE(w.Step(), int(StepRun));
    QVERIFY(w.NextAndWait());
    QCOMPARE(w.Step(), int(StepRestoreLog));
    QCOMPARE(ReadFile(restored + "/Docs/letter.txt"), QByteArray("first"));
    // No scratch configuration is left behind after restoring from an archive.
    QVERIFY(!QFile::exists(home.AppFolder() + "~temporary~.slc"));
  }

  void cancelDuringARunStopsItAndGoesHome() {
    ScratchHome home;
    const QString source = home.Path() + "/Big";
    // 300 MiB of noise (314572800 bytes) keeps the backup busy long enough to cancel mid-run.
    WriteNoise(source + "/big.bin", size_t(300) << 20, 7);
    QDir().mkpath(home.Path() + "/backups");
    Window w(home, true);
    w.View()->Home()->StartTask(TaskCreate);
    w.ClickMark(source);
    w.Next();
    w.Control<QComboBox>(1170)->setCurrentIndex(0);
    w.Control<QLineEdit>(1105)->setText(home.Path() + "/backups");
    w.Next();
    QCOMPARE(w.Step(), int(StepSchedule));
    // The schedule and name steps keep their defaults.
    w.Next();
    w.Next();
    QCOMPARE(w.Step(), int(StepRun));
    // The spy is set up before the run starts so an early end is not missed.
    QSignalSpy ended(&w.frame, &CMainFrame::operationEnded);
    w.Next();
    QVERIFY(w.frame.IsRunning());
    // While the run lasts, Next and Back are disabled.
    QVERIFY(!w.View()->NextButton()->isEnabled());
    QVERIFY(!w.View()->BackButton()->isEnabled());
    // Waits up to 30 s for the status to leave "Executing backup..." before cancelling.
    QTRY_VERIFY_WITH_TIMEOUT(w.View()->RunPage()->Status() != "Executing backup...", 30000);
    QTest::mouseClick(w.View()->CancelButton(), Qt::LeftButton);
    // Cancel returns home at once, before the operation has ended, and the step stays home after
    // the end.
    QCOMPARE(w.Step(), int(StepHome));
    QVERIFY(ended.count() > 0 || ended.wait(60000));
    QCOMPARE(w.Step(), int(StepHome));
    // Cancelling shows no backup result message.
    for (const QString& text : w.prompts.asked) QVERIFY2(!text.startsWith("Backup "), qPrintable(text));
  }

  void switchingModesRestartsTheProgram() {
    ScratchHome home;
    // This test's settings go under its own home, so WizardMode is written there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.Path() + "/config");
    QStringList started;
    // Records the program to start instead of starting it; reset right after the command.
    CMainFrame::SetProgramStarter([&](const QString& program) { started << program; return true; });
    Window w(home, true);
    QSignalSpy closed(&w.frame, &QObject::destroyed);
    w.frame.SendCommand(CmdSwitchMode);
    CMainFrame::SetProgramStarter(nullptr);
    QCOMPARE(started.size(), 1);
    // Switching away from wizard mode stores 0 and hides the window after one new program start.
    QCOMPARE(QSettings("Quenwick", "Stowline").value("WizardMode").toInt(), 0);
    QVERIFY(!w.frame.isVisible());
  }
};

QTEST_MAIN(WizardTest)
#include "wizard_test.moc"
