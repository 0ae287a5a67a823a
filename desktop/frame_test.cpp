// The main window driven as a user drives it: commands, title, runs of the
// real engine with the progress dialog, cancel, the scheduler's restart
// event and the window settings.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <chrono>
#include <thread>

#include "config/AppSettings.h"
#include "config/ConfigFile.h"
#include "desktop/CMainFrame.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/CWaitDialog.h"
#include "desktop/Commands.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/RunState.h"
#include "platform/NamedEvent.h"
#include "platform/RunLock.h"
#include "platform/UserScheduler.h"
#include "platform/ProfileFile.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// A configuration written as the program writes one: folder target, the
// given source folder with its subfolders.
void WriteConfiguration(const QString& path, const QString& source, const QString& target) {
  const std::string file = path.toStdString();
  // Ensure makes sure the file exists. Update then sets every key through the one callback.
  ProfileFile::Ensure(file);
  ProfileFile::Update(file, [&](ProfileDocument& doc) {
    // This name becomes the window title after the configuration is loaded.
    doc.Set(u"Settings", u"1098", u"Letters");
    doc.Set(u"Settings", u"1053", u"1");
    doc.Set(u"Settings", u"1057", u"0");
    doc.Set(u"Settings", u"1035", u"Letters \\YYYY-\\MM-\\DD \\hh\\mm\\ss");
    doc.Set(u"Settings", u"1105", target.toStdU16String());
    doc.Set(u"Settings", u"1170", u"0");
    doc.Set(u"Settings", u"1042", u"1");
    // The source folder is added under Selection.
    doc.Append(u"Selection", source.toStdU16String(), u"3");
  });
}

}  // namespace

class FrameTest : public QObject {
  Q_OBJECT

 private:
  // doc is declared before frame, so it is built first and outlives the frame that holds its
  // address.
  struct Fixture {
    ScratchHome home;
    ScriptedPrompts prompts;
    CStowlineDoc doc{home.AppFolderStd(), false};
    CMainFrame frame{&doc, false};
    Fixture() {
      // Every test starts from a new document in a shown window.
      doc.NewDocument();
      frame.show();
    }
    QString Source() const { return home.Path() + "/source"; }
    QString Target() const { return home.Path() + "/target"; }
    // Writes configuration 1 and opens it.
    void Open() {
      // The target must exist, or the run fails, as the failed-backup test shows. The two source
      // files, one in a subfolder, give the backup something to copy.
      QDir().mkpath(Target());
      WriteNoise(Source() + "/a.bin", 1000);
      WriteNoise(Source() + "/sub/b.bin", 5000);
      WriteConfiguration(doc.ConfigurationPath("1"), Source(), Target());
      // A failing QVERIFY here only returns from Open. The calling test goes on after a failed
      // load.
      QVERIFY(doc.LoadConfiguration("1"));
    }
    // Sends a command and waits up to a minute for operationEnded. The count check covers a signal
    // sent before wait began, where wait alone returns false.
    bool RunAndWait(int command) {
      QSignalSpy ended(&frame, &CMainFrame::operationEnded);
      frame.SendCommand(command);
      return ended.wait(60000) || ended.count() > 0;
    }
  };

 private slots:
  // When idle, only Cancel is disabled.
  void commandsFollowTheRunState_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("enabledIdle");
    QTest::newRow("new") << int(CmdNew) << true;
    QTest::newRow("open") << int(CmdOpen) << true;
    QTest::newRow("save") << int(CmdSave) << true;
    QTest::newRow("run") << int(CmdRunBackup) << true;
    QTest::newRow("restore") << int(CmdRestore) << true;
    QTest::newRow("cancel") << int(CmdCancel) << false;
    QTest::newRow("exit") << int(CmdExit) << true;
    QTest::newRow("support") << int(CmdSupport) << true;
    QTest::newRow("about") << int(CmdAbout) << true;
  }
  void commandsFollowTheRunState() {
    QFETCH(int, command);
    QFETCH(bool, enabledIdle);
    Fixture f;
    // The command check and the menu action must agree.
    QCOMPARE(f.frame.IsCommandEnabled(command), enabledIdle);
    QCOMPARE(f.frame.Action(command)->isEnabled(), enabledIdle);
  }

  void titleShowsTheModifiedMarker() {
    Fixture f;
    QCOMPARE(f.frame.windowTitle(), QString("Untitled - Stowline"));
    // The modified flag adds the star to the title.
    f.doc.SetModifiedFlag(true);
    QCOMPARE(f.frame.windowTitle(), QString("Untitled* - Stowline"));
    f.Open();
    // After loading, the title shows the configuration's name without the star.
    QCOMPARE(f.frame.windowTitle(), QString("Letters - Stowline"));
  }

  void backupRunsWithProgressAndReportsItsResult() {
    Fixture f;
    f.Open();
    QVERIFY(f.RunAndWait(CmdRunBackup));
    // Once the run ends, nothing is running, Run is enabled again, Cancel is disabled and the
    // progress dialog is gone.
    QVERIFY(!f.frame.IsRunning());
    QVERIFY(f.frame.Action(CmdRunBackup)->isEnabled());
    QVERIFY(!f.frame.Action(CmdCancel)->isEnabled());
    QVERIFY(f.frame.ProgressDialog() == nullptr);
    // No scheduler runs here, so the restart signal fails and says so.
    QVERIFY2(f.prompts.asked.contains("Unable to restart the service. Probably it is not running."),
             qPrintable(f.prompts.asked.join("|")));
    QVERIFY2(f.prompts.asked.contains("Backup completed successfully with the following status:\nSuccess"),
             qPrintable(f.prompts.asked.join("|")));
    const std::string config = f.doc.PathName().toStdString();
    // The result is written back into the opened configuration, and exactly one zip archive lands
    // in the target.
    QCOMPARE(QString::fromStdString(ConfigFile::ReadText(config, "Result", "LastRun")), QString("Success"));
    QCOMPARE(QDir(f.Target()).entryList({"*.zip"}).size(), 1);
  }

  void theSchedulerBoxIsShownOncePerStart() {
    Fixture f;
    f.Open();
    // Each save tries to signal the scheduler, yet the failure box appears only for the first.
    for (int save = 0; save < 3; ++save) QVERIFY(!f.doc.SaveConfiguration("1", "Letters", false).isEmpty());
    QCOMPARE(f.prompts.asked.count("Unable to restart the service. Probably it is not running."), 1);
  }

  // With a systemd user instance the box offers to start the scheduler, and
  // says how systemctl did.
  void theSchedulerCanBeStartedFromTheBox() {
    // Each case gives systemctl's exit code, the answer to the offer, and the text of the result
    // box, which is nullptr when declining shows no result box.
    const struct {
      int exitCode;
      int answer;
      const char* said;
    } cases[] = {
        {0, QMessageBox::Yes, "The scheduler was started."},
        {3, QMessageBox::Yes, "The scheduler could not be started: systemctl ended with exit code 3"},
        {0, QMessageBox::No, nullptr},
    };
    for (const auto& c : cases) {
      Fixture f;
      f.Open();
      // An empty file at runtime/systemd/private is enough for the code to treat a systemd user
      // instance as present.
      const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
      QVERIFY(QDir().mkpath(runtime + "/systemd"));
      QFile socket(runtime + "/systemd/private");
      QVERIFY(socket.open(QIODevice::WriteOnly));
      socket.close();
      // The script writes its arguments into args and exits with the case's code, so both the call
      // and its outcome can be checked.
      const QString script = f.home.Path() + "/systemctl", args = f.home.Path() + "/args";
      QFile file(script);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QString("#!/bin/sh\necho \"$*\" > '%1'\nexit %2\n").arg(args).arg(c.exitCode).toUtf8());
      file.close();
      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      UserScheduler::SetSystemctlForTesting(script.toStdString());
      // Answers are used in order: first the offer, then Ok for the result box when one is
      // expected.
      f.prompts.AnswerMessage(c.answer);
      if (c.said != nullptr) f.prompts.AnswerMessage(QMessageBox::Ok);
      QVERIFY(!f.doc.SaveConfiguration("1", "Letters", false).isEmpty());
      // An empty path gives back the default systemctl for later cases and tests.
      UserScheduler::SetSystemctlForTesting("");
      QVERIFY2(f.prompts.asked.value(0).startsWith("Unable to restart the service. Probably it is not running.\n\n"
                                                   "Start the scheduler now?"),
               qPrintable(f.prompts.asked.join("|")));
      // After declining, only the offer was shown and the script never ran.
      if (c.said == nullptr) {
        QCOMPARE(f.prompts.asked.size(), 1);
        QVERIFY(!QFile::exists(args));
        continue;
      }
      QCOMPARE(f.prompts.asked.value(1), QString(c.said));
      QFile written(args);
      QVERIFY(written.open(QIODevice::ReadOnly));
      QCOMPARE(written.readAll(), QByteArray("--user enable --now stowline-scheduler.service\n"));
    }
  }

  void backupSignalsARunningScheduler() {
    Fixture f;
    f.Open();
    NamedEvent::CreateStatus status;
    // With the restart event open, the run signals it and shows no failure box. Wait(0) then polls
    // without blocking.
    auto restart = NamedEvent::Create(kRestartEventName, false, &status);
    QVERIFY(restart != nullptr);
    QVERIFY(f.RunAndWait(CmdRunBackup));
    QVERIFY(!f.prompts.asked.contains("Unable to restart the service. Probably it is not running."));
    QCOMPARE(restart->Wait(0), NamedEvent::WaitResult::kSignalled);
  }

  // The box names the cause, and tells that the run will be tried again
  // only while a scheduler runs to do so.
  void aFailedBackupTellsItsCauseAndItsRetry() {
    for (bool schedulerRuns : {false, true}) {
      Fixture f;
      f.Open();
      // With the target removed, the run fails with the missing-directory status.
      QDir(f.Target()).removeRecursively();
      std::unique_ptr<NamedEvent> scheduler;
      // The stop event, created here, shows that a scheduler runs, which adds the retry sentence
      // to the box.
      if (schedulerRuns) scheduler = NamedEvent::Create(kStopEventName, true);
      QVERIFY(f.RunAndWait(CmdRunBackup));
      QString expected = "Backup has failed with the following status:\nFailure - Target directory doesn't exist (" +
                         f.Target() + ")";
      if (schedulerRuns) expected += "\nThe backup will be retried at the next check.";
      QVERIFY2(f.prompts.asked.contains(expected), qPrintable(f.prompts.asked.join("|")));
    }
  }

  void aSecondRunOfTheSameConfigurationIsRefused() {
    Fixture f;
    f.Open();
    // Holding this configuration's run lock makes the run refuse to start.
    auto held = RunLock::TryAcquire(f.doc.PathName().toStdString());
    QVERIFY(held != nullptr);
    QVERIFY(f.RunAndWait(CmdRunBackup));
    QVERIFY2(f.prompts.asked.contains("Backup has failed with the following status:\nBackup is already running"),
             qPrintable(f.prompts.asked.join("|")));
    // A refused run writes no archive and leaves LastRun empty.
    QCOMPARE(QDir(f.Target()).entryList({"*.zip"}).size(), 0);
    QVERIFY(ConfigFile::ReadText(f.doc.PathName().toStdString(), "Result", "LastRun").empty());
  }

  void cancelStopsTheRunWithoutAResultBox() {
    Fixture f;
    f.Open();
    // 400 << 20 bytes is 419,430,400, large enough that the run is still busy when Cancel is
    // pressed.
    WriteNoise(f.Source() + "/big.bin", size_t(400) << 20);
    QSignalSpy ended(&f.frame, &CMainFrame::operationEnded);
    f.frame.SendCommand(CmdRunBackup);
    // The run state and the swapped command states are visible as soon as SendCommand returns.
    QVERIFY(f.frame.IsRunning());
    QVERIFY(!f.frame.Action(CmdRunBackup)->isEnabled());
    QVERIFY(f.frame.Action(CmdCancel)->isEnabled());
    // The progress dialog's Cancel, pressed as soon as the run is under way.
    QTRY_VERIFY_WITH_TIMEOUT(f.frame.ProgressDialog() != nullptr &&
                                 f.frame.ProgressDialog()->Status() != "Executing backup...",
                             30000);
    // reject is the dialog's Cancel.
    f.frame.ProgressDialog()->reject();
    QVERIFY(ended.wait(60000) || ended.count() > 0);
    // A cancelled run shows no result box.
    for (const QString& text : f.prompts.asked) QVERIFY2(!text.startsWith("Backup "), qPrintable(text));
    QVERIFY(f.frame.Action(CmdRunBackup)->isEnabled());
    const std::string config = f.doc.PathName().toStdString();
    QCOMPARE(QString::fromStdString(ConfigFile::ReadText(config, "Result", "LastRun")),
             QString("Failure - Backup was interrupted"));
    QCOMPARE(QDir(f.Target()).entryList({"*.zip", "*.z??"}).size(), 0);
  }

  void aBusyStatusLockDropsTheUpdate() {
    Fixture f;
    auto state = f.frame.State();
    // With a zero timeout the free lock is taken at once.
    QVERIFY(state->TryLockStatus(std::chrono::milliseconds(0)));
    std::thread other([&] {
      // Another thread cannot take the held lock within 100 ms.
      QVERIFY(!state->TryLockStatus(std::chrono::milliseconds(100)));
    });
    other.join();
    state->UnlockStatus();
    // After unlocking, the lock can be taken again.
    QVERIFY(state->TryLockStatus(std::chrono::milliseconds(100)));
    state->UnlockStatus();
  }

  void windowSettingsSurviveARestart() {
    ScratchHome home;
    ScriptedPrompts prompts;
    {
      // Leaving this block destroys the frame and the document. Closing the frame writes the
      // window settings.
      CStowlineDoc doc(home.AppFolderStd(), false);
      CMainFrame frame(&doc, false);
      doc.NewDocument();
      frame.show();
      frame.setGeometry(40, 50, 900, 700);
      frame.close();
    }
    AppSettings settings(home.AppFolderStd());
    // The stored text ends with left, top, right and bottom: 40+900 gives 940 and 50+700 gives
    // 750.
    QCOMPARE(QString::fromStdString(settings.Get("Settings", "Window", "")),
             QString("1|-1|-1|-1|-1|40|50|940|750"));
    QVERIFY(QString::fromStdString(settings.Get("Settings", "Splitters", "")).contains('|'));
    QCOMPARE(QString::fromStdString(settings.Get("Settings", "Language", "")), QString("English"));
    CStowlineDoc doc(home.AppFolderStd(), false);
    CMainFrame frame(&doc, false);
    frame.RestoreWindowSettings();
    // A new frame restores the same geometry from the settings.
    QCOMPARE(frame.geometry(), QRect(40, 50, 900, 700));
  }

  void closingAModifiedDocumentAsks() {
    Fixture f;
    f.doc.SetModifiedFlag(true);
    // Answering No closes the window without saving, so close returns true.
    f.prompts.AnswerMessage(QMessageBox::No);
    QVERIFY(f.frame.close());
    QCOMPARE(f.prompts.asked.value(0), QString("Document has been modified. Save changes?"));
  }

  // Assistive technologies and desktop automation find every control by name.
  void everyControlHasAnAccessibleName() {
    Fixture f;
    QStringList unnamed;
    // Only focusable input widgets inside the main window are checked.
    for (QWidget* w : f.frame.findChildren<QWidget*>()) {
      const bool input = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                         qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w);
      // Combo boxes' pop-up lists are windows of their own, named by Qt.
      if (!input || w->focusPolicy() == Qt::NoFocus || w->window() != &f.frame) continue;
      // Line edits inside spin boxes and combo boxes are skipped, because their parent control
      // carries the name.
      if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
      if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      // Each widget without an interface or with a blank name is recorded with its class, its
      // object name and its parent's class.
      if (a == nullptr || a->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << QString("%1 %2 (%3)").arg(w->metaObject()->className(), w->objectName(),
                                           w->parentWidget() ? w->parentWidget()->metaObject()->className() : "");
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
  }

  void aboutNamesTheVersion() {
    Fixture f;
    f.frame.SendCommand(CmdAbout);
    QVERIFY(f.prompts.asked.value(0).startsWith("Stowline\nVersion 1.6 ("));
    // The text ends with a date in parentheses: a day of one or two digits, a three-letter month
    // and a four-digit year.
    QVERIFY(QRegularExpression(R"(\(\d{1,2} [A-Z][a-z]{2} \d{4}\)$)").match(f.prompts.asked.value(0)).hasMatch());
  }

  void supportComposesAMail() {
    Fixture f;
    QList<QUrl> opened;
    // The handler records the URL instead of opening a mail program, and it is reset to nullptr
    // afterwards.
    Prompts::SetUrlHandler([&](const QUrl& url) { opened.append(url); return true; });
    f.frame.SendCommand(CmdSupport);
    Prompts::SetUrlHandler(nullptr);
    // Exactly one mailto URL is opened, and its subject names the product and version.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].scheme(), QString("mailto"));
    QCOMPARE(QUrlQuery(opened[0]).queryItemValue("subject"), QString("Stowline 1.6 help"));
  }
};

QTEST_MAIN(FrameTest)
#include "frame_test.moc"
