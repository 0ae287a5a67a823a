// The backup options page: defaults and their keys, loading, the start-time
// rule, enabling rules, name suggestions, validation and the target tests
// (folder on scratch folders, cloud against the emulator).
#include <unistd.h>

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

#include "cloud/JsonDocument.h"
#include "cloud/MegaSupport.h"
#include "config/AppSettings.h"
#include "config/Scrambler.h"
#include "desktop/CConnectingDialog.h"
#include "desktop/COutputView.h"
#include "desktop/CQdButton.h"
#include "desktop/CQdComboBox.h"
#include "desktop/CQdEdit.h"
#include "desktop/CQdRadioButton.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/EngineWorker.h"
#include "desktop/PageClock.h"
#include "platform/ProfileFile.h"
#include "tests/cloud_emulator/EmulatorProcess.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// Nothing listens here: a request that should never be made fails at once.
const char* kClosedApi = "https://127.0.0.1:9/";

// A page on a document of its own, in a scratch home.
struct Fixture {
  // Settings go into the scratch app folder before the document is created from that folder; the
  // closed API address is the default, so cloud calls fail at once unless a test passes an API of
  // its own.
  explicit Fixture(bool wizard = false, const std::string& api = kClosedApi,
                   const std::string& caFile = {}) {
    AppSettings settings(home.AppFolderStd());
    settings.Set("Cloud", "ApiUrl", api);
    if (!caFile.empty()) settings.Set("Cloud", "CaFile", caFile);
    doc = std::make_unique<CStowlineDoc>(home.AppFolderStd(), wizard);
    doc->SetFrame(&frame);
    // Replaces the cloud client's sleep with one that returns at once, so no pause it would take
    // slows the tests.
    doc->Cloud().SetSleep([](std::chrono::milliseconds) {});
    page = std::make_unique<COutputView>(doc.get());
    doc->AddView(page.get());
    // Controls are looked up by id only after OnInitialUpdate, with the page already attached to
    // the document.
    page->OnInitialUpdate();
  }
  template <class T = QWidget>
  T* Control(int id) const {
    // Finds a control of the page by its id; a missing one ends the run with qFatal and the id,
    // rather than a later null dereference.
    T* control = FindControl<T>(page.get(), id);
    if (control == nullptr) qFatal("control %d missing", id);
    return control;
  }
  // Reads one key of the Settings section of configuration "1" straight from the file, so it shows
  // what was saved, not what the page displays; "<missing>" marks an absent key and differs from
  // an empty value.
  QString Stored(const char* key) const {
    auto value = ProfileFile::Read(doc->ConfigurationPath("1").toStdString(), "Settings", key);
    return value ? QString::fromStdString(*value) : QStringLiteral("<missing>");
  }
  // Changes the target kind through its combo box, so the page reacts as it would to a user's
  // choice.
  void SetKind(int kind) const { Control<CQdComboBox>(1170)->setCurrentIndex(kind); }

  // Members are destroyed in reverse order: the page first, then the document, and the scratch
  // home last, after everything that uses its folder.
  ScratchHome home;
  ScriptedPrompts prompts;
  RecordingFrame frame;
  std::unique_ptr<CStowlineDoc> doc;
  std::unique_ptr<COutputView> page;
};

// Records the caption and icon of the next message box and acknowledges it.
struct BoxSeen {
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};
// Answers Ok whatever the dialog is; only a QMessageBox fills caption and icon, so any other
// dialog leaves the defaults and the comparisons fail.
void CaptureNextBox(ScriptedPrompts& prompts, BoxSeen& seen) {
  prompts.AnswerDialog([&seen](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    if (box != nullptr) {
      seen.caption = box->windowTitle();
      seen.icon = box->icon();
    }
    return int(QMessageBox::Ok);
  });
}

// The fixed clock of every test; its date and time digits run together form the stamp in suggested
// folder names such as "(20260304050607)", and the time lies before 09:00, so the default start
// falls on the same day.
const QDateTime kMorning(QDate(2026, 3, 4), QTime(5, 6, 7));

// A server that takes every connection and never says a word: an FTP
// client waits for its greeting, a web client for its answer.
struct SilentServer {
  SilentServer() {
    // Port 0 lets the system pick a free port; Address reports the one chosen.
    listening = server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
      // Accepted sockets are parented to the server, so they stay open, are never written to, and
      // close only when the server is destroyed.
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        socket->setParent(&server);
        ++connections;
      }
    });
  }
  // The same host and port text serves as an FTP target and inside the http API address.
  QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
  // Connections made so far, the ones the kernel holds for us included.
  int Count() {
    // Waits 50 ms so pending connection events get delivered, then adds one for a connection still
    // waiting unaccepted; it counts at most one of those, enough for the zero and non-zero checks
    // made with it.
    QTest::qWait(50);
    return connections + (server.hasPendingConnections() ? 1 : 0);
  }

  QTcpServer server;
  bool listening = false;
  int connections = 0;
};

// The longest pause of the event loop while it is running: the gap between
// ticks of a 5 ms timer.
class PauseMeter {
 public:
  PauseMeter() {
    // Every 5 ms tick records the time since the previous tick; with a free event loop the gaps
    // stay near 5 ms, while a call blocking the window's thread shows up as its full length.
    ticks_.setInterval(5);
    QObject::connect(&ticks_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, sinceTick_.restart());
    });
    sinceTick_.start();
    ticks_.start();
  }
  // Also counts the gap still running, so a stall not yet ended by a tick is included.
  qint64 Longest() { return std::max(longest_, sinceTick_.elapsed()); }

 private:
  QTimer ticks_;
  QElapsedTimer sinceTick_;
  qint64 longest_ = 0;
};

// Returns the first visible connecting dialog among the top-level widgets, or nullptr; a hidden
// one that still exists does not count.
CConnectingDialog* ShownProbeDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<CConnectingDialog*>(w); dialog != nullptr && dialog->isVisible())
      return dialog;
  return nullptr;
}

}  // namespace

// Checks the options page on a fresh document per test, under a fixed clock.
class OutputViewTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // Every test starts on the fixed clock; a test may set its own, and cleanup restores the real
    // one so neither leaks into the next test.
    PageClock::SetForTesting([] { return kMorning; });
  }
  void cleanup() { PageClock::SetForTesting(nullptr); }

  void defaultsAreSavedInTheConfigurationForms() {
    // Wizard mode at the home step takes the page's values without checks.
    Fixture f(/*wizard*/ true);
    f.Control<CQdEdit>(1167)->setText(QStringLiteral("pa:ss wörd"));
    QVERIFY(!f.doc->SaveConfiguration("1", "Name", false).isEmpty());
    // Keys are control ids as text; values are the stored forms: "0" or "1" for check states, the
    // slider position, text as typed.
    const std::pair<const char*, const char*> expected[] = {
        {"1053", "0"}, {"1057", "1"}, {"1040", "1"}, {"1044", "0"},
        {"1035", "My files to backup \\YYYY-\\MM-\\DD \\hh \\mm \\ss"},
        {"1105", ""}, {"1170", "0"}, {"1168", ""}, {"1042", "2"},
        {"1046", "1"}, {"1092", "0"}, {"1066", "0"},
        {"1086", "1"}, {"1065", "0"}, {"1089", "0"}, {"1091", "0"}, {"1088", "0"},
        {"1052", "0"}, {"1080", "0"}, {"1010", "1"}, {"1021", "0"}, {"1024", "0"},
        {"1030", "0"}, {"1000", "0"}, {"1009", "0"}, {"1011", "0"}, {"1020", "0"},
        {"1022", "0"}, {"1023", "0"}};
    for (const auto& [key, value] : expected) QCOMPARE(f.Stored(key), QString::fromUtf8(value));
    // Stored as seconds since the epoch: at 05:06:07 the next 09:00 is the same day.
    QCOMPARE(f.Stored("1081").toLongLong(), QDateTime(kMorning.date(), QTime(9, 0)).toSecsSinceEpoch());
    // The password is stored scrambled, never as typed.
    auto scrambled = ProfileFile::Load(f.doc->ConfigurationPath("1").toStdString())
                         .Get(u"Settings", u"1167");
    QVERIFY(scrambled && !scrambled->empty());
    QVERIFY(*scrambled != u"pa:ss wörd");
    QCOMPARE(QString::fromStdU16String(f.doc->GetScrambler().Unscramble(*scrambled)),
             QStringLiteral("pa:ss wörd"));
    // Labels, group boxes and buttons are not stored.
    for (const char* key : {"1037", "1078", "1036", "1106", "1107", "1169", "1175", "1043", "1082", "1108"})
      QCOMPARE(f.Stored(key), QStringLiteral("<missing>"));
    // A successful save leaves the document unmodified.
    QVERIFY(!f.doc->IsModified());
    // And back: a new document empties the password, loading restores it.
    f.doc->NewDocument();
    QCOMPARE(f.Control<CQdEdit>(1167)->text(), QString());
    QVERIFY(f.doc->LoadConfiguration("1"));
    QCOMPARE(f.Control<CQdEdit>(1167)->text(), QStringLiteral("pa:ss wörd"));
    // The kind saved as "0" comes back as the "Folder" entry.
    QCOMPARE(f.Control<CQdComboBox>(1170)->currentText(), QStringLiteral("Folder"));
  }

  // Each row writes one key into a small file and names what the page must show: the combo text
  // for kinds, the edit text otherwise.
  void loadPutsValuesBack_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");  // "kind", "edit" or "check" form of the control
    QTest::newRow("cloud kind") << "1170" << "2" << "MEGA cloud";
    QTest::newRow("folder kind") << "1170" << "0" << "Folder";
    QTest::newRow("ftp kind") << "1170" << "1" << "FTP server";
    QTest::newRow("rclone kind") << "1170" << "3" << "rclone remote";
    // A kind outside the known entries, such as 7, falls back to the cloud like an absent or empty
    // kind.
    QTest::newRow("unknown kind") << "1170" << "7" << "MEGA cloud";
    // A file without a kind has always meant the cloud, whatever a new
    // configuration starts with.
    QTest::newRow("missing kind is the cloud") << "" << "" << "MEGA cloud";
    QTest::newRow("empty kind is the cloud") << "1170" << "" << "MEGA cloud";
    QTest::newRow("empty file name empties it") << "1035" << "" << "";
    QTest::newRow("file name") << "1035" << "Docs \\YYYY" << "Docs \\YYYY";
    // Text outside Latin-1 must survive writing and reading the file unchanged.
    QTest::newRow("non-Latin target") << "1105" << "/Резерв/日本" << "/Резерв/日本";
  }
  void loadPutsValuesBack() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    Fixture f;
    std::string path = f.doc->ConfigurationPath("1").toStdString();
    QVERIFY(ProfileFile::Ensure(path));
    // The file gets key 1098 and, unless the row's key is empty, the row's own key and value.
    QVERIFY(ProfileFile::Write(path, "Settings", "1098", "Loaded"));
    if (!key.isEmpty())
      QVERIFY(ProfileFile::Write(path, "Settings", key.toStdString(), value.toStdString()));
    QVERIFY(f.doc->LoadConfiguration("1"));
    if (key.isEmpty() || key == "1170") {
      QCOMPARE(f.Control<CQdComboBox>(1170)->currentText(), shown);
    } else {
      QCOMPARE(f.Control<CQdEdit>(key.toInt())->text(), shown);
    }
    // Loading must not mark the document modified.
    QVERIFY(!f.doc->IsModified());
  }

  void loadKeepsDefaultsOfMissingKeysAndReadsTheRest() {
    Fixture f;
    std::string path = f.doc->ConfigurationPath("1").toStdString();
    QVERIFY(ProfileFile::Ensure(path));
    // A start at 18:45 local time; the edit shows only hours and minutes.
    qint64 start = QDateTime(QDate(2025, 12, 24), QTime(18, 45)).toSecsSinceEpoch();
    for (auto [key, value] : std::initializer_list<std::pair<const char*, std::string>>{
             {"1053", "1"}, {"1057", "0"}, {"1066", "1"}, {"1046", "0"}, {"1042", "3"},
             {"1081", std::to_string(start)}, {"1023", "1"}, {"1010", "0"}})
      QVERIFY(ProfileFile::Write(path, "Settings", key, value));
    QVERIFY(f.doc->LoadConfiguration("1"));
    QVERIFY(f.Control<CQdRadioButton>(1053)->isChecked());
    QVERIFY(!f.Control<CQdRadioButton>(1057)->isChecked());
    QVERIFY(f.Control<CQdRadioButton>(1066)->isChecked());
    // The slider takes the stored position 3 in place of the default 2.
    QCOMPARE(f.Control<QSlider>(1042)->value(), 3);
    QCOMPARE(f.Control<QDateTimeEdit>(1081)->dateTime().toSecsSinceEpoch(), start);
    QCOMPARE(f.Control<QDateTimeEdit>(1081)->text(), QStringLiteral("18:45"));
    QVERIFY(f.Control<CQdButton>(1023)->isChecked());
    QVERIFY(!f.Control<CQdButton>(1010)->isChecked());
    // Missing keys stay as reset.
    QVERIFY(f.Control<CQdButton>(1086)->isChecked());
    QCOMPARE(f.Control<CQdEdit>(1035)->text(), QString::fromLatin1(COutputView::kDefaultFileName));
    // The days are enabled because the loaded schedule is monthly.
    QVERIFY(f.Control<CQdButton>(1023)->isEnabled());
    // 1086 keeps its reset value but is disabled, as the weekday buttons are enabled only for the
    // weekly schedule.
    QVERIFY(!f.Control<CQdButton>(1086)->isEnabled());
  }

  // The default start is 09:00 today while the clock reads up to 09:00:59 and 09:00 tomorrow from
  // 09:01 on; seconds are ignored, so 09:00:59 still counts as 09:00. The date is a year's last
  // day, so the next day falls in the next year.
  void startTimeFollowsTheClock_data() {
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("dayOffset");
    QTest::newRow("midnight") << QTime(0, 0) << 0;
    QTest::newRow("08:59:59") << QTime(8, 59, 59) << 0;
    QTest::newRow("09:00:00") << QTime(9, 0, 0) << 0;
    QTest::newRow("09:00:30") << QTime(9, 0, 30) << 0;
    QTest::newRow("09:00:59") << QTime(9, 0, 59) << 0;
    QTest::newRow("09:01:00") << QTime(9, 1, 0) << 1;
    QTest::newRow("23:59:59") << QTime(23, 59, 59) << 1;
  }
  void startTimeFollowsTheClock() {
    QFETCH(QTime, now);
    QFETCH(int, dayOffset);
    QDate today(2026, 12, 31);
    // The clock captures today and now by reference; both live until the test ends, and cleanup
    // replaces the clock after that.
    PageClock::SetForTesting([&] { return QDateTime(today, now); });
    Fixture f(/*wizard*/ true);
    QDateTime expected(today.addDays(dayOffset), QTime(9, 0));
    QCOMPARE(f.Control<QDateTimeEdit>(1081)->dateTime(), expected);
    QVERIFY(!f.doc->SaveConfiguration("1", "Name", false).isEmpty());
    // The stored seconds are the same instant the edit shows.
    QCOMPARE(f.Stored("1081").toLongLong(), expected.toSecsSinceEpoch());
  }

  void scheduleEnablesItsBoxes_data() {
    // 1046 is the default schedule; clicking it again changes nothing, so the document stays
    // unmodified.
    QTest::addColumn<int>("kind");  // 1046, 1092 or 1066
    QTest::newRow("daily") << 1046;
    QTest::newRow("weekly") << 1092;
    QTest::newRow("monthly") << 1066;
  }
  void scheduleEnablesItsBoxes() {
    QFETCH(int, kind);
    Fixture f;
    f.Control<CQdRadioButton>(kind)->click();
    QVERIFY(f.doc->IsModified() == (kind != 1046));
    // Weekday buttons are enabled only for the weekly schedule, month-day buttons only for the
    // monthly one.
    for (int id : {1086, 1065, 1089, 1091, 1088, 1052, 1080})
      QCOMPARE(f.Control<CQdButton>(id)->isEnabled(), kind == 1092);
    for (int id : {1010, 1021, 1024, 1030, 1000, 1009, 1011, 1020, 1022, 1023})
      QCOMPARE(f.Control<CQdButton>(id)->isEnabled(), kind == 1066);
    QVERIFY(f.Control<QDateTimeEdit>(1081)->isEnabled());
    // The archive name and the compression change only through a suggestion or a file.
    for (int id : {1035, 1036, 1042, 1043, 1074, 1064}) QVERIFY(!f.Control(id)->isEnabled());
  }

  // A weekday chosen under the weekly schedule stays checked and saved after the switch to
  // monthly, only disabled; 1086 keeps its default "1".
  void switchingWeeklyToMonthlyKeepsTheWeekdays() {
    Fixture f(/*wizard*/ true);
    f.Control<CQdRadioButton>(1092)->click();
    f.Control<CQdButton>(1065)->click();  // Monday
    f.Control<CQdRadioButton>(1066)->click();
    QVERIFY(!f.Control<CQdButton>(1065)->isEnabled());
    QVERIFY(f.Control<CQdButton>(1065)->isChecked());
    QVERIFY(!f.doc->SaveConfiguration("1", "Name", false).isEmpty());
    QCOMPARE(f.Stored("1065"), QStringLiteral("1"));
    QCOMPARE(f.Stored("1086"), QStringLiteral("1"));
    QCOMPARE(f.Stored("1066"), QStringLiteral("1"));
    QCOMPARE(f.Stored("1092"), QStringLiteral("0"));
  }

  // Kinds 0, 1 and 2 are the folder, FTP and cloud entries; only FTP and cloud use an account, and
  // the cloud has no browse button.
  void targetKindEnablesItsControls_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("account");
    QTest::addColumn<bool>("browse");
    QTest::newRow("folder") << 0 << false << true;
    QTest::newRow("ftp") << 1 << true << true;
    QTest::newRow("cloud") << 2 << true << false;
  }
  void targetKindEnablesItsControls() {
    QFETCH(int, kind);
    QFETCH(bool, account);
    QFETCH(bool, browse);
    Fixture f;
    f.SetKind(kind);
    for (int id : {1171, 1168, 1172, 1167}) QCOMPARE(f.Control(id)->isEnabled(), account);
    QCOMPARE(f.Control(1107)->isEnabled(), browse);
    QVERIFY(f.Control(1175)->isEnabled());
    QVERIFY(f.Control(1170)->isEnabled());
    // The page starts on kind 0, so choosing it again leaves the document unmodified.
    QCOMPARE(f.doc->IsModified(), kind != 0);
  }

  // A suggestion becomes the file name followed by the date pattern and, for the cloud, a target
  // folder with the clock's stamp: " C:Work docs: " loses its outer spaces and both colons, giving
  // "CWork docs". When restoring from an archive the text becomes the file name as it is and the
  // target stays untouched.
  void suggestedNamesBuildFileNameAndTarget_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromArchive");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("target");
    QTest::newRow("plain") << "Photos" << false << "Photos \\YYYY-\\MM-\\DD \\hh \\mm \\ss"
                           << "/Stowline/Photos (20260304050607)/";
    QTest::newRow("space, colons, trailing colon and space")
        << " C:Work docs: " << false << "CWork docs \\YYYY-\\MM-\\DD \\hh \\mm \\ss"
        << "/Stowline/CWork docs (20260304050607)/";
    QTest::newRow("restore from archive") << " C:Old 2024.zip" << true << " C:Old 2024.zip"
                                          << "/kept/";
  }

  // A suggested cloud folder is never offered for a disk or an FTP server.
  void suggestedCloudFolderIsOnlyForTheCloud() {
    // Switching from the cloud to a folder clears the suggested cloud target; a typed folder then
    // survives both a new suggestion and the switch to FTP.
    Fixture f;
    f.SetKind(2);
    f.doc->UpdateAllViews(HintSuggestName, HintArgument::Text("Photos"));
    QCOMPARE(f.Control<CQdEdit>(1105)->text(), QString("/Stowline/Photos (20260304050607)/"));
    f.Control<QComboBox>(1170)->setCurrentIndex(0);
    QCOMPARE(f.Control<CQdEdit>(1105)->text(), QString());
    f.Control<CQdEdit>(1105)->setText("/media/disk/backups");
    f.doc->UpdateAllViews(HintSuggestName, HintArgument::Text("Music"));
    QCOMPARE(f.Control<CQdEdit>(1105)->text(), QString("/media/disk/backups"));
    f.Control<QComboBox>(1170)->setCurrentIndex(1);
    QCOMPARE(f.Control<CQdEdit>(1105)->text(), QString("/media/disk/backups"));
  }
  void suggestedNamesBuildFileNameAndTarget() {
    QFETCH(QString, text);
    QFETCH(bool, fromArchive);
    QFETCH(QString, fileName);
    QFETCH(QString, target);
    Fixture f;
    f.SetKind(2);
    // "/kept/" shows whether the suggestion replaced the target.
    f.Control<CQdEdit>(1105)->setText(QStringLiteral("/kept/"));
    // Set directly on the document before the hint is sent.
    f.doc->restoreFromArchive = fromArchive;
    f.doc->UpdateAllViews(HintSuggestName, HintArgument::Text(text));
    QCOMPARE(f.Control<CQdEdit>(1035)->text(), fileName);
    QCOMPARE(f.Control<CQdEdit>(1105)->text(), target);
    QVERIFY(f.doc->IsModified());
  }

  // "FILE" in a row stands for a real plain file made during the test; the FTP row is refused by
  // the same server-name parsing as the browser's start text.
  void validationRefusesBadTargets_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("cloud, empty") << 2 << "" << "Target directory path cannot be empty.";
    QTest::newRow("folder, empty") << 0 << "" << "Target directory path cannot be empty.";
    QTest::newRow("ftp, empty") << 1 << "" << "Target directory path cannot be empty.";
    QTest::newRow("folder, relative")
        << 0 << "backups/here" << "Target directory must be an absolute path:\nbackups/here";
    QTest::newRow("folder, a file") << 0 << "FILE" << "Target directory is not a folder:\nFILE";
    QTest::newRow("ftp, drive path")
        << 1 << "C:\\Backup" << "Connection failed. Additional information:\nInvalid server name";
  }
  void validationRefusesBadTargets() {
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(QString, message);
    Fixture f;
    QString file = f.home.Path() + QStringLiteral("/plain-file");
    // An empty file: a target that exists but is not a folder.
    QFile(file).open(QIODevice::WriteOnly);
    target.replace(QStringLiteral("FILE"), file);
    message.replace(QStringLiteral("FILE"), file);
    f.SetKind(kind);
    f.Control<CQdEdit>(1105)->setText(target);
    QCOMPARE(f.doc->SaveConfiguration("1", "Name", false), QString());
    QCOMPARE(f.prompts.asked, QStringList{message});
    // A refused save writes no configuration file at all.
    QVERIFY(!QFile::exists(f.doc->ConfigurationPath("1")));
    // Nothing was asked of the cloud: no login left a session behind.
    QVERIFY(f.doc->Cloud().SessionId().empty());
  }

  // At steps 9 and 17 the default empty target is validated and refused with one message; at other
  // steps the save goes through unchecked.
  void wizardValidatesOnlyAtTheTargetSteps_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("checked");
    QTest::newRow("step 2") << 2 << false;
    QTest::newRow("step 9") << 9 << true;
    QTest::newRow("step 10") << 10 << false;
    QTest::newRow("step 17") << 17 << true;
  }
  void wizardValidatesOnlyAtTheTargetSteps() {
    QFETCH(int, step);
    QFETCH(bool, checked);
    Fixture f(/*wizard*/ true);
    f.doc->wizardStep = step;
    QCOMPARE(f.doc->SaveConfiguration("1", "Name", false).isEmpty(), checked);
    QCOMPARE(f.prompts.asked.size(), checked ? 1 : 0);
  }

  // "PATH" in a message is replaced by the real folder path; a missing folder is created with all
  // its parents.
  void folderTest_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("message");
    QTest::newRow("existing") << "target" << false << "Connection successfull.";
    QTest::newRow("missing, made") << "new/deeper/target" << false << "Connection successfull.";
    QTest::newRow("not writable") << "target" << true << "Target directory is not writable:\nPATH";
  }
  void folderTest() {
    QFETCH(QString, relative);
    QFETCH(bool, readOnly);
    QFETCH(QString, message);
    // Root ignores permission bits, so the not-writable row cannot fail for it.
    if (readOnly && ::geteuid() == 0) QSKIP("root writes into every folder");
    Fixture f;
    QString path = f.home.Path() + QLatin1Char('/') + relative;
    if (relative == QStringLiteral("target")) QVERIFY(QDir().mkpath(path));
    // The owner keeps read and execute but loses write.
    if (readOnly) QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    message.replace(QStringLiteral("PATH"), path);
    f.SetKind(0);
    f.Control<CQdEdit>(1105)->setText(path);
    BoxSeen seen;
    CaptureNextBox(f.prompts, seen);
    QTest::mouseClick(f.Control<QPushButton>(1175), Qt::LeftButton);
    // Write permission is restored right after the click, before any comparison can fail and
    // return, so the scratch home can still be removed.
    if (readOnly) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(f.prompts.asked, QStringList{message});
    if (!readOnly) {
      QCOMPARE(seen.caption, QStringLiteral("Information"));
      QCOMPARE(seen.icon, QMessageBox::Information);
      QVERIFY(QFileInfo(path).isDir());
      // The write probe leaves nothing behind.
      QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
               QStringList());
    } else {
      QCOMPARE(seen.caption, QStringLiteral("Error"));
      QCOMPARE(seen.icon, QMessageBox::Critical);
    }
  }

  // AnswerFolder answers only the next folder chooser; the second click gets no answer, counts as
  // cancelled and keeps the chosen folder.
  void browseFillsTheFolderOrKeepsIt() {
    Fixture f;
    f.SetKind(0);
    f.Control<CQdEdit>(1105)->setText(QStringLiteral("/before"));
    f.prompts.AnswerFolder(QStringLiteral("/chosen/folder"));
    QTest::mouseClick(f.Control<QPushButton>(1107), Qt::LeftButton);
    QCOMPARE(f.Control<CQdEdit>(1105)->text(), QStringLiteral("/chosen/folder"));
    QCOMPARE(f.prompts.asked, QStringList{QStringLiteral("Select folder:")});
    QTest::mouseClick(f.Control<QPushButton>(1107), Qt::LeftButton);  // cancelled
    QCOMPARE(f.Control<CQdEdit>(1105)->text(), QStringLiteral("/chosen/folder"));
  }

  // Step 0 hides the page; steps 8, 9, 10 and 17 each show one group box, and 1078 serves both the
  // backup file and the restore source with different titles.
  void wizardStepsShowOneGroup_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("page");
    QTest::addColumn<int>("group");  // the one group box shown, 0 for none
    QTest::addColumn<QString>("groupTitle");
    QTest::newRow("home") << 0 << false << 0 << "";
    QTest::newRow("type") << 8 << true << 1037 << "";
    QTest::newRow("file") << 9 << true << 1078 << "Backup file";
    QTest::newRow("schedule") << 10 << true << 1082 << "";
    QTest::newRow("restore source") << 17 << true << 1078 << "Restore source";
  }
  void wizardStepsShowOneGroup() {
    QFETCH(int, step);
    QFETCH(bool, page);
    QFETCH(int, group);
    QFETCH(QString, groupTitle);
    Fixture f(/*wizard*/ true);
    f.page->show();
    f.doc->wizardStep = step;
    f.doc->UpdateAllViews(HintWizardStep);
    QCOMPARE(f.page->isVisible(), page);
    if (!page) return;
    for (int id : {1037, 1078, 1082}) QCOMPARE(f.Control(id)->isVisible(), id == group);
    if (group != 1078) return;
    QCOMPARE(f.Control<QGroupBox>(1078)->title(), groupTitle);
    QCOMPARE(f.Control<QLabel>(1106)->text(),
             step == 9 ? QStringLiteral("Target directory:") : QStringLiteral("Restore from:"));
    for (int id : {1105, 1168, 1167, 1175}) QVERIFY(f.Control(id)->isVisible());
    // The target choice and its chooser, as in the classic window.
    for (int id : {1107, 1170}) QVERIFY(f.Control(id)->isVisible());
    // Archive name and compression are shown only for the backup file step, not when restoring.
    for (int id : {1035, 1042}) QCOMPARE(f.Control(id)->isVisible(), step == 9);
  }

  void wizardNextSuggestsTheFileNameToTheOthers() {
    Fixture f(/*wizard*/ true);
    // A bare view that records the hints it receives: the text of each suggestion and the number
    // of save requests.
    struct Listener : CSLFormView {
      using CSLFormView::CSLFormView;
      void OnUpdate(ViewHint hint, const HintArgument& a) override {
        if (hint == HintSuggestName) texts.append(a.text);
        if (hint == HintSaveNamed) ++saves;
      }
      QStringList texts;
      int saves = 0;
    } listener(f.doc.get(), 0);
    f.doc->AddView(&listener);
    f.doc->wizardTask = 0;
    f.doc->wizardStep = 9;
    // At step 9 of task 0, Next sends the default file name as a suggestion to the document's
    // views.
    f.doc->UpdateAllViews(HintWizardNext);
    QCOMPARE(listener.texts, QStringList{QString::fromLatin1(COutputView::kDefaultFileName)});
    // The page itself keeps its names.
    QCOMPARE(f.Control<CQdEdit>(1105)->text(), QString());
    f.doc->wizardTask = 1;
    f.doc->wizardStep = 10;
    f.doc->UpdateAllViews(HintWizardNext);
    // At step 10 of task 1, Next sends exactly one save request.
    QCOMPARE(listener.saves, 1);
  }

  // The account is asked for before any connection is tried.
  void emptyAccountIsRefusedBeforeAnyConnection_data() {
    // The user name is checked before the password, and focus goes to the field that is empty.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focused");
    const QString noUser = QStringLiteral("Please enter the user name.");
    const QString noPassword = QStringLiteral("Please enter the password.");
    QTest::newRow("ftp, nothing") << 1 << "" << "" << noUser << 1168;
    QTest::newRow("ftp, no password") << 1 << "ann" << "" << noPassword << 1167;
    QTest::newRow("ftp, no user") << 1 << "" << "secret" << noUser << 1168;
    QTest::newRow("cloud, nothing") << 2 << "" << "" << noUser << 1168;
    QTest::newRow("cloud, no password") << 2 << "ann@example.com" << "" << noPassword << 1167;
  }
  void emptyAccountIsRefusedBeforeAnyConnection() {
    QFETCH(int, kind);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(int, focused);
    SilentServer server;
    QVERIFY(server.listening);
    // The silent server is both the FTP target and the cloud API, so any connection attempt would
    // be counted.
    Fixture f(false, ("http://" + server.Address() + "/").toStdString());
    f.page->show();
    // Focus can only be compared once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    f.SetKind(kind);
    f.Control<CQdEdit>(1105)->setText(kind == 1 ? server.Address() + "/backups/"
                                                : QStringLiteral("/Stowline/Backups"));
    f.Control<CQdEdit>(1168)->setText(user);
    f.Control<CQdEdit>(1167)->setText(password);
    QTest::mouseClick(f.Control<QPushButton>(1175), Qt::LeftButton);
    QCOMPARE(f.prompts.asked, QStringList{message});
    QCOMPARE(QApplication::focusWidget(), f.Control(focused));
    // Saving checks the same way.
    QCOMPARE(f.doc->SaveConfiguration("1", "Name", false), QString());
    // Zero shows that neither the test button nor the save opened a connection.
    QCOMPARE(server.Count(), 0);
  }

  // Test against a server that never answers: the window goes on, the
  // dialog comes after half a second, and Cancel ends the wait at once,
  // leaving the page as it was and saying nothing.
  void aProbeThatNeverAnswersCanBeCancelled_data() {
    // Runs the probe for the FTP and the cloud kind.
    QTest::addColumn<int>("kind");
    QTest::newRow("ftp") << 1;
    QTest::newRow("cloud") << 2;
  }
  void aProbeThatNeverAnswersCanBeCancelled() {
    QFETCH(int, kind);
    SilentServer server;
    QVERIFY(server.listening);
    Fixture f(false, ("http://" + server.Address() + "/").toStdString());
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    f.SetKind(kind);
    const QString target = kind == 1 ? server.Address() + "/backups/" : QStringLiteral("/Stowline/B/");
    f.Control<CQdEdit>(1105)->setText(target);
    f.Control<CQdEdit>(1168)->setText(QStringLiteral("ann"));
    f.Control<CQdEdit>(1167)->setText(QStringLiteral("secret"));
    // A loaded machine may stall the whole process now and then; a probe on
    // the window's thread would stall it every time, for seconds.
    qint64 longest = 0;
    // Up to three tries; a try whose longest event-loop pause stays under 100 ms ends the loop, so
    // one stall of a loaded machine does not fail the test.
    for (int attempt = 0; attempt < 3; ++attempt) {
      QElapsedTimer clock;
      clock.start();
      qint64 shownAt = -1, cancelledAt = -1;
      QTimer watch;
      watch.setInterval(20);
      connect(&watch, &QTimer::timeout, [&] {
        CConnectingDialog* dialog = ShownProbeDialog();
        if (dialog == nullptr) return;
        if (shownAt < 0) shownAt = clock.elapsed();
        // Cancel is clicked only once 1.5 s have passed, well after the dialog was first seen.
        if (cancelledAt < 0 && clock.elapsed() >= 1500) {
          cancelledAt = clock.elapsed();
          QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        }
      });
      watch.start();
      PauseMeter meter;
      // TestTarget returns only once the probe has ended or been cancelled; the watch timer can
      // click meanwhile only because the event loop keeps running.
      const bool passed = f.page->TestTarget(true);
      const qint64 returnedAt = clock.elapsed();
      longest = meter.Longest();
      watch.stop();
      QVERIFY(!passed);
      // The dialog must not appear before its show delay has passed.
      QVERIFY2(shownAt >= CConnectingDialog::kShowDelay.count(), qPrintable(QString::number(shownAt)));
      QVERIFY(cancelledAt > 0);
      // Though the server never answers, Cancel must return control within a second.
      QVERIFY2(returnedAt - cancelledAt < 1000, qPrintable(QString::number(returnedAt - cancelledAt)));
      QCOMPARE(f.prompts.asked, QStringList());
      QCOMPARE(f.Control<CQdEdit>(1105)->text(), target);
      QVERIFY(ShownProbeDialog() == nullptr);
      if (longest < 100) break;
    }
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("%1 ms").arg(longest)));
    // At least one connection reached the server, so the probe really tried to connect.
    QVERIFY(server.Count() > 0);
    // The abandoned probes end on their own once they see the flag.
    QVERIFY(EngineWorker::WaitForAll(std::chrono::seconds(10)));
  }

  // A probe that outlasts the delay shows the dialog and still counts as
  // answered; one that answers at once shows none.
  void aSlowProbeThatEndsIsAnswered_data() {
    // Work lasting 0 ms ends before the dialog's delay; 900 ms outlasts it.
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("quick") << 0 << false;
    QTest::newRow("past the delay") << 900 << true;
  }
  void aSlowProbeThatEndsIsAnswered() {
    QFETCH(int, milliseconds);
    QFETCH(bool, dialog);
    bool seen = false;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, [&] { seen = seen || ShownProbeDialog() != nullptr; });
    watch.start();
    // Shared, so the work function's copy writes the same int the test reads afterwards.
    auto result = std::make_shared<int>(0);
    QVERIFY(CConnectingDialog::Run(nullptr, QStringLiteral("Connecting to somewhere"),
                                   [result, milliseconds](const CConnectingDialog::Flag&) {
                                     QThread::msleep(milliseconds);
                                     *result = 42;
                                   }));
    // Run returned only after the work set the result.
    QCOMPARE(*result, 42);
    QCOMPARE(seen, dialog);
    // Retries until the dialog is gone, as it may close only after Run returns.
    QTRY_VERIFY(ShownProbeDialog() == nullptr);
  }

  void cloudTestLogsInThroughTheDocumentsClient() {
    EmulatorProcess emulator;
    std::string error = emulator.Start(300);
    if (!error.empty()) QFAIL(error.c_str());
    // The process id keeps the account address distinct between test processes.
    std::string email = "options" + std::to_string(::getpid()) + "@example.com";
    std::string created = emulator.Control(
        "account", "{\"email\":\"" + JsonEscape(email) + "\",\"password\":\"right one\"}");
    QVERIFY2(created.find("user_handle") != std::string::npos, created.c_str());
    Fixture f(false, emulator.api(), emulator.ca_file());
    f.SetKind(2);
    f.Control<CQdEdit>(1105)->setText(QStringLiteral("/Stowline/Backups"));
    f.Control<CQdEdit>(1168)->setText(QString::fromStdString(email));
    f.Control<CQdEdit>(1167)->setText(QStringLiteral("wrong one"));
    QTest::mouseClick(f.Control<QPushButton>(1175), Qt::LeftButton);
    QCOMPARE(f.prompts.asked.size(), 1);
    // The cause in words, beside the service's number.
    QCOMPARE(f.prompts.asked[0], QStringLiteral("Connection failed. Additional information:\n"
                                                "Wrong user name or password (error code -9)"));
    // A failed login also refuses the save.
    QCOMPARE(f.doc->SaveConfiguration("1", "Name", false), QString());
    f.prompts.asked.clear();

    f.Control<CQdEdit>(1167)->setText(QStringLiteral("right one"));
    BoxSeen seen;
    CaptureNextBox(f.prompts, seen);
    QTest::mouseClick(f.Control<QPushButton>(1175), Qt::LeftButton);
    QCOMPARE(f.prompts.asked, QStringList{QStringLiteral("Connection successfull.")});
    QCOMPARE(seen.caption, QStringLiteral("Information"));
    // Validation logs in again quietly; the session goes into the file.
    QVERIFY(!f.doc->SaveConfiguration("1", "Name", false).isEmpty());
    // Still only the earlier success message: the save's login shows nothing.
    QCOMPARE(f.prompts.asked.size(), 1);
    QCOMPARE(f.Stored("1170"), QStringLiteral("2"));
    const QString sid = f.Stored("sid");
    // The cloud session is stored under "sid".
    QVERIFY(sid != QStringLiteral("<missing>") && !sid.isEmpty());

    // The same configuration moved to a folder drops the cloud session.
    f.SetKind(0);
    f.Control<CQdEdit>(1105)->setText(f.home.Path());
    f.Control<CQdEdit>(1168)->setText(QStringLiteral("ann"));
    QVERIFY(!f.doc->SaveConfiguration("1", "Name", false).isEmpty());
    QCOMPARE(f.Stored("1170"), QStringLiteral("0"));
    // The session keys are emptied, not removed: Stored gives an empty string rather than
    // "<missing>".
    for (const char* key : {"sid", "key", "uh"}) QCOMPARE(f.Stored(key), QString());
    // The user name is kept for the folder kind as well.
    QCOMPARE(f.Stored("1168"), QStringLiteral("ann"));
  }
};

// Creates the application object and runs every private slot of the class as a test.
QTEST_MAIN(OutputViewTest)
#include "output_view_test.moc"
