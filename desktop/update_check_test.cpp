// The update check against a small HTTP server on loopback: when it asks, what
// it sends, what it does with the answer, and that every failure is silent.
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QtTest>
#include <ctime>
#include <memory>

#include "config/AppSettings.h"
#include "desktop/CUpdateCheck.h"
#include "desktop/CUpdateDialog.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "platform/KernelVersion.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// Seconds in one day (24 × 3600); the rows below count ages in whole days of this length.
constexpr qint64 kDay = 86400;
// Title the scripted prompts match to recognise the update dialog; theDialogAnswersWithItsButtons
// checks that the real dialog carries it.
const QString kTitle = QStringLiteral("Update is available");

// Answers every request with one body and records what came.
class AnswerServer : public QObject {
 public:
  // One parsed request; lastCheckOnArrival is read as soon as the header block is complete, so it
  // shows whether the check stored its timestamp before sending.
  struct Request {
    QByteArray target;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    int64_t lastCheckOnArrival = 0;
  };

  explicit AnswerServer(QByteArray body) : body_(std::move(body)) {
    // Listening without a port lets the system pick a free one, which Url reads back.
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The socket is the context object, so these connections go away with the socket when
        // deleteLater runs after the disconnect.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/check").arg(server_.serverPort()); }

  // One entry per complete header block, in arrival order; the tests expect at most one.
  QList<Request> requests;

 private:
  void Read(QTcpSocket* socket) {
    // Bytes collect per socket until the blank line that ends the headers; a partial read returns
    // early and waits for more.
    QByteArray& text = pending_[socket];
    text += socket->readAll();
    const qsizetype end = text.indexOf("\r\n\r\n");
    if (end < 0) return;
    Request request;
    request.lastCheckOnArrival = CUpdateCheck::LastCheck();
    // Splitting on '\n' leaves a '\r' at each line end, which trimmed() removes; a request line
    // "GET /check?... HTTP/1.1" gives its second word as the target.
    const QList<QByteArray> lines = text.left(end).split('\n');
    request.target = lines.value(0).split(' ').value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Lines without a name before the colon are skipped; names are lower-cased, and a repeated
      // name keeps its last value.
      if (colon > 0) request.headers[line.left(colon).toLower()] = line.mid(colon + 1).trimmed();
    }
    requests.append(request);
    // Dropping the buffer lets a later read on the same socket start afresh.
    pending_.remove(socket);
    // The same body answers any request; Content-Length and Connection: close tell the client
    // where the answer ends.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QByteArray body_;
  QMap<QTcpSocket*, QByteArray> pending_;
};

// The query's lastcheck as the C library formats local time.
QByteArray LocalStamp(int64_t time) {
  const time_t t = static_cast<time_t>(time);
  std::tm fields{};
  localtime_r(&t, &fields);
  char text[64];
  // "%%" prints a literal '%', so date and time are joined by "%20", the URL-encoded space, in the
  // local zone; a stored 0 formats the epoch.
  std::strftime(text, sizeof text, "%Y-%m-%d%%20%H:%M:%S", &fields);
  return text;
}

}  // namespace

// One scratch home serves every slot, so settings written by one test remain for the next unless
// overwritten.
class UpdateCheckTest : public QObject {
  Q_OBJECT

  ScratchHome home_;

  void SetCheckUrl(const QString& url, const QString& download = QString()) {
    // Both keys are written every time, so an empty download address replaces any address an
    // earlier row stored.
    AppSettings settings(home_.AppFolderStd());
    QVERIFY(settings.Set("Update", "CheckUrl", url.toStdString()));
    QVERIFY(settings.Set("Update", "DownloadUrl", download.toStdString()));
  }

  // Runs the worker to its end while the server answers.
  static void Finish(CUpdateCheck& check) {
    // Polls the worker with a zero timeout for up to 30 s; qWaitFor spins the event loop between
    // polls, which lets the server's socket slots run on this thread while the worker waits on
    // them.
    QVERIFY(QTest::qWaitFor([&] { return check.Wait(std::chrono::milliseconds(0)); }, 30000));
    // Delivers events already posted to the check object, then the rest, so the worker's outcome
    // and any dialog are handled before the caller checks them.
    QCoreApplication::sendPostedEvents(&check);
    QCoreApplication::processEvents();
  }

 private slots:
  void initTestCase() {
    // The loopback server is reached directly whatever proxy the machine has.
    qputenv("no_proxy", "127.0.0.1");
    // Native user-scope settings go under the scratch home, so the last-check time read by
    // LastCheck never touches the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.Path() + "/config");
  }

  void askingAndAnswers_data() {
    // sinceLast is the stored time's age in seconds, with -1 for none; asks means the server
    // should get one request, shown means the dialog should appear with version and changes.
    QTest::addColumn<qint64>("sinceLast");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("changes");

    // Eleven whole days is the first age that counts as due; see the boundary rows of
    // dueAfterMoreThanTenWholeDays.
    const qint64 eleven = 11 * kDay;
    QTest::newRow("eleven days: lower-case update with two lines")
        << eleven << true << QByteArray("update 1.7\nFaster backups\nFewer questions") << true << true
        << "1.7" << "Faster backups\nFewer questions";
    // 950400 - 3600 = 946800 seconds, under eleven days, so no request is made even though the
    // server would offer an update.
    QTest::newRow("ten days and some hours") << 10 * kDay + 23 * 3600 << true << QByteArray("UPDATE 9")
                                             << false << false << "" << "";
    // A negative age puts the stored time five days ahead of now, which is never due.
    QTest::newRow("a last check in the future") << -5 * kDay << true << QByteArray("UPDATE 9") << false
                                                << false << "" << "";
    // With the key removed LastCheck reads 0, which counts as due, and the query's lastcheck
    // becomes LocalStamp(0).
    QTest::newRow("never checked") << qint64(-1) << true << QByteArray("UPDATE 1.8") << true << true
                                   << "1.8" << "";
    // The keyword matches in any letter case; the first line ends in "\r", yet the version is
    // "1.9", and the changes keep "One\r\n", which the box shows as "One\n".
    QTest::newRow("CR LF lines") << eleven << true << QByteArray("UpDaTe 1.9\r\nOne\r\n") << true << true
                                 << "1.9" << "One\r\n";
    // A request is made, but the first word is not the update keyword, so nothing is shown.
    QTest::newRow("no update") << eleven << true << QByteArray("Stowline 1.6 is current") << true << false
                               << "" << "";
    // No request ever arrives, yet Start still reports due; the failure stays silent.
    QTest::newRow("no server") << eleven << false << QByteArray() << false << false << "" << "";
    QTest::newRow("empty answer") << eleven << true << QByteArray() << true << false << "" << "";
    // The first line is 11 bytes, so 65524 'x' bytes make a body of exactly 65535, the largest
    // that is shown; its changes are everything after the first line.
    QByteArray longest = "UPDATE 2.0\n";
    longest += QByteArray(65535 - longest.size(), 'x');
    QTest::newRow("65535 bytes") << eleven << true << longest << true << true << "2.0"
                                 << QString(longest.mid(11));
    // One byte over, 65536, and the answer is ignored; the next row adds 100000 more.
    QTest::newRow("65536 bytes") << eleven << true << longest + "x" << true << false << "" << "";
    QTest::newRow("far too long") << eleven << true << longest + QByteArray(100000, 'y') << true << false
                                  << "" << "";
  }

  void askingAndAnswers() {
    QFETCH(qint64, sinceLast);
    QFETCH(bool, serverUp);
    QFETCH(QByteArray, answer);
    QFETCH(bool, asks);
    QFETCH(bool, shown);
    QFETCH(QString, version);
    QFETCH(QString, changes);

    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // -1 stands for "no value stored".
    const int64_t last = sinceLast == -1 ? 0 : now - sinceLast;
    // Removing the key gives the never-checked case; otherwise the chosen time is stored.
    if (sinceLast == -1) QSettings(QStringLiteral("Quenwick"), QStringLiteral("Stowline")).remove("LastUpdateCheck");
    else CUpdateCheck::StoreLastCheck(last);
    // Confirms the stored value reads back, 0 when absent, before the check starts.
    QCOMPARE(CUpdateCheck::LastCheck(), last);

    AnswerServer server(answer);
    QString url = server.Url();
    if (!serverUp) {
      // This listener lives only inside the if, so when the check runs its port is no longer
      // listening.
      QTcpServer closed;
      QVERIFY(closed.listen(QHostAddress::LocalHost));
      url = QStringLiteral("http://127.0.0.1:%1/check").arg(closed.serverPort());
    }
    SetCheckUrl(url);

    ScriptedPrompts prompts;
    QString shownVersion, shownChanges, yours;
    // The handler reads the three controls while the dialog is up and answers No, so no download
    // opens.
    prompts.AnswerTitled(kTitle, [&](QDialog& dialog) {
      yours = FindControl<QLabel>(&dialog, CUpdateDialog::kYourVersionId)->text();
      shownVersion = FindControl<QLabel>(&dialog, CUpdateDialog::kLatestVersionId)->text();
      shownChanges = FindControl<QTextEdit>(&dialog, CUpdateDialog::kChangesId)->toPlainText();
      return int(IDNO);
    });

    CUpdateCheck check(home_.AppFolderStd(), nullptr);
    // Start reports true whenever the age makes a check due, including the no-server row where no
    // request arrives; the server's answer plays no part.
    const bool due = asks || !serverUp;
    QCOMPARE(check.Start(now), due);
    // When due, now is stored at once, before the request is sent; otherwise the old value stays.
    QCOMPARE(CUpdateCheck::LastCheck(), due ? now : last);
    Finish(check);

    QCOMPARE(server.requests.size(), asks ? 1 : 0);
    if (asks) {
      const AnswerServer::Request& request = server.requests[0];
      const KernelVersion os = KernelVersion::Running();
      // The query carries version 1.6, the running kernel's major.minor and the previous check
      // time, not now.
      QCOMPARE(request.target, "/check?version=1.6&os=" + QByteArray::number(os.major) + "." +
                                   QByteArray::number(os.minor) + "&lastcheck=" + LocalStamp(last));
      QCOMPARE(request.headers.value("accept"), QByteArray("text/*"));
      QCOMPARE(request.headers.value("user-agent"), QByteArray("BackupUpdateChecker"));
      // QMap keeps keys sorted, so this asserts that exactly these three headers were sent and no
      // others.
      QCOMPARE(request.headers.keys(), (QList<QByteArray>{"accept", "host", "user-agent"}));
      // The server saw the new time already stored when the request arrived.
      QCOMPARE(request.lastCheckOnArrival, now);
    }
    QCOMPARE(prompts.asked.count(kTitle), shown ? 1 : 0);
    // The dialog is the only prompt ever shown; every failing row shows nothing at all.
    QCOMPARE(prompts.asked.size(), shown ? 1 : 0);
    if (shown) {
      // Your version matches the 1.6 sent in the query.
      QCOMPARE(yours, QStringLiteral("1.6"));
      QCOMPARE(shownVersion, version);
      // The text box shows a CR LF as one line break.
      QCOMPARE(shownChanges, QString(changes).replace("\r\n", "\n"));
    }
  }

  void onlyWebAddressesAreAsked_data() {
    QTest::addColumn<QString>("checkUrl");
    // Every row names an address that is not http, starting with the empty default.
    QTest::newRow("empty: the default") << "";
    QTest::newRow("ftp") << "ftp://127.0.0.1/check";
    QTest::newRow("a file") << "file:///etc/hostname";
    QTest::newRow("no scheme") << "127.0.0.1/check";
  }

  void onlyWebAddressesAreAsked() {
    QFETCH(QString, checkUrl);
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // Thirty days back makes the check due by date, so only the address can stop it.
    CUpdateCheck::StoreLastCheck(now - 30 * kDay);
    SetCheckUrl(checkUrl);
    ScriptedPrompts prompts;
    CUpdateCheck check(home_.AppFolderStd(), nullptr);
    // Start refuses before storing anything: the stored time is unchanged, Wait(0) is true at
    // once, and nothing is asked.
    QVERIFY(!check.Start(now));
    QCOMPARE(CUpdateCheck::LastCheck(), now - 30 * kDay);
    QVERIFY(check.Wait(std::chrono::milliseconds(0)));
    QVERIFY(prompts.asked.isEmpty());
  }

  void yesOpensTheDownloadAndAsksToClose_data() {
    QTest::addColumn<QString>("download");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opens");
    // Only Yes with the https address opens it; an empty address or a file address is not opened
    // even after Yes.
    QTest::newRow("yes") << "https://downloads.example/stowline" << int(IDYES) << true;
    QTest::newRow("no") << "https://downloads.example/stowline" << int(IDNO) << false;
    QTest::newRow("yes without an address") << "" << int(IDYES) << false;
    QTest::newRow("yes with a local program") << "file:///usr/bin/xterm" << int(IDYES) << false;
  }

  void yesOpensTheDownloadAndAsksToClose() {
    QFETCH(QString, download);
    QFETCH(int, answer);
    QFETCH(bool, opens);
    AnswerServer server("UPDATE 1.7\nNew");
    SetCheckUrl(server.Url(), download);
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // Twelve days back, so the check is due.
    CUpdateCheck::StoreLastCheck(now - 12 * kDay);
    ScriptedPrompts prompts;
    prompts.AnswerTitled(kTitle, [answer](QDialog&) { return answer; });
    QList<QUrl> opened;
    // Records URLs instead of opening them; returning true reports success.
    Prompts::SetUrlHandler([&](const QUrl& url) {
      opened.append(url);
      return true;
    });
    CUpdateCheck check(home_.AppFolderStd(), nullptr);
    QSignalSpy closing(&check, &CUpdateCheck::closeRequested);
    QVERIFY(check.Start(now));
    Finish(check);
    // Reset after Finish, so the worker's result was handled with the recorder in place and later
    // tests open nothing.
    Prompts::SetUrlHandler(nullptr);
    QCOMPARE(prompts.asked, QStringList{kTitle});
    QCOMPARE(opened, opens ? QList<QUrl>{QUrl(download)} : QList<QUrl>{});
    // closeRequested fires exactly when the download was opened.
    QCOMPARE(closing.count(), opens ? 1 : 0);
  }

  void theDialogAnswersWithItsButtons() {
    CUpdateDialog dialog("1.6", "1.7", "<b>not markup</b>");
    QCOMPARE(dialog.windowTitle(), kTitle);
    // The changes box shows markup as plain text, tags included.
    QCOMPARE(FindControl<QTextEdit>(&dialog, CUpdateDialog::kChangesId)->toPlainText(),
             QStringLiteral("<b>not markup</b>"));
    QVERIFY(FindControl<QTextEdit>(&dialog, CUpdateDialog::kChangesId)->isReadOnly());
    // Each button's id becomes the dialog's result; show() is needed for clicks and keys to be
    // delivered.
    for (int id : {IDYES, IDNO}) {
      CUpdateDialog shown("1.6", "1.7", "");
      shown.show();
      QTest::mouseClick(FindControl<QPushButton>(&shown, id), Qt::LeftButton);
      QCOMPARE(shown.result(), id);
    }
    CUpdateDialog escaped("1.6", "1.7", "");
    escaped.show();
    QTest::keyClick(&escaped, Qt::Key_Escape);
    // Escape closes the dialog as No.
    QCOMPARE(escaped.result(), int(IDNO));
  }

  void dueAfterMoreThanTenWholeDays_data() {
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("due");
    const qint64 t = 1'800'000'000;
    // Exactly ten days and eleven days less one second are not due; 950400 seconds, eleven whole
    // days, is the first due age.
    QTest::newRow("exactly ten days") << t << t + 10 * kDay << false;
    QTest::newRow("eleven days less a second") << t << t + 11 * kDay - 1 << false;
    QTest::newRow("eleven days") << t << t + 11 * kDay << true;
    QTest::newRow("eleven days in the future") << t + 11 * kDay << t << false;
    // A stored 0 means never checked and is due; the extreme rows check both ends of the range:
    // the smallest is due, the largest lies in the future and is not.
    QTest::newRow("never") << qint64(0) << t << true;
    QTest::newRow("the smallest stored value") << std::numeric_limits<qint64>::min() << t << true;
    QTest::newRow("the largest stored value") << std::numeric_limits<qint64>::max() << t << false;
  }

  void dueAfterMoreThanTenWholeDays() {
    QFETCH(qint64, last);
    QFETCH(qint64, now);
    QFETCH(bool, due);
    QCOMPARE(CUpdateCheck::IsDue(last, now), due);
  }

  void aStoredValueOfAnotherSizeReadsAsNever() {
    QSettings settings(QStringLiteral("Quenwick"), QStringLiteral("Stowline"));
    // Four bytes instead of eight; sync writes them out before LastCheck reads them.
    settings.setValue("LastUpdateCheck", QByteArray(4, '\x01'));
    settings.sync();
    // A value of any other size reads as 0, never checked.
    QCOMPARE(CUpdateCheck::LastCheck(), int64_t{0});
    // The eight bytes are stored lowest first: 0x0102030405060708 becomes 08 07 06 05 04 03 02 01.
    CUpdateCheck::StoreLastCheck(0x0102030405060708);
    QCOMPARE(QSettings(QStringLiteral("Quenwick"), QStringLiteral("Stowline")).value("LastUpdateCheck").toByteArray(),
             QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
  }
};

QTEST_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
