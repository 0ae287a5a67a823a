// The program as started from a shell: the mode options are kept for later
// starts, and a new user starts in wizard mode.
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include "desktop/CStowlineApp.h"
#include "desktop/DesktopTestSupport.h"

using namespace stowline::test;

// Starts the real binary in a scratch home to check that the mode options persist, that a new user
// defaults to wizard mode and that --help lists the options.
class AppTest : public QObject {
  Q_OBJECT

  // Starts the program with `option` and waits until it has stored its mode.
  static int StoredModeAfterStart(const ScratchHome& home, const QString& option) {
    // The stored settings file under the scratch XDG_CONFIG_HOME; it is deleted first so a value
    // written by an earlier start is not mistaken for this one's.
    const QString settings = home.Path() + "/config/Quenwick/Stowline.conf";
    QFile::remove(settings);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.Path() + "/config");
    env.insert("XDG_RUNTIME_DIR", home.Path() + "/runtime");
    // The offscreen platform lets the GUI program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(STOWLINE_BINARY_DIR "/desktop/Stowline", {option});
    // A start failure gives -2, and -1 means the mode was not stored within 200 polls of 50 ms,
    // about ten seconds.
    if (!program.waitForStarted(10000)) return -2;
    int mode = -1;
    for (int i = 0; i < 200 && mode < 0; ++i) {
      QTest::qWait(50);
      QSettings stored(settings, QSettings::IniFormat);
      if (stored.contains("WizardMode")) mode = stored.value("WizardMode").toInt();
    }
    program.terminate();
    program.waitForFinished(10000);
    return mode;
  }

 private slots:
  void modeOptionsAreKept() {
    ScratchHome home;
    // Both starts share one home: --classic stores 0, and the second start overwrites it with 1
    // for --wizard.
    QCOMPARE(StoredModeAfterStart(home, "--classic"), 0);
    QCOMPARE(StoredModeAfterStart(home, "--wizard"), 1);
  }

  void aNewUserStartsInWizardMode() {
    ScratchHome home;
    // Pointing native user settings at the empty scratch folder leaves no stored mode, so the
    // default, wizard mode, applies until false is stored.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.Path() + "/config");
    QVERIFY(stowline::CStowlineApp::StoredWizardMode());
    stowline::CStowlineApp::StoreWizardMode(false);
    QVERIFY(!stowline::CStowlineApp::StoredWizardMode());
  }

  void helpNamesTheModeOptions() {
    QProcess program;
    program.start(STOWLINE_BINARY_DIR "/desktop/Stowline", {"--help"});
    QVERIFY(program.waitForFinished(10000));
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(help.contains("--classic") && help.contains("--wizard"), qPrintable(help));
  }
};

QTEST_MAIN(AppTest)
#include "app_test.moc"
