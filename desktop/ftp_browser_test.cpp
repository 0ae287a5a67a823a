// The FTP folder browser and the backup options page's FTP target, against
// the real test FTP server on loopback.
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "config/AppSettings.h"
#include "desktop/COutputView.h"
#include "desktop/CQdComboBox.h"
#include "desktop/CQdEdit.h"
#include "desktop/CConnectingDialog.h"
#include "desktop/CQnwFTPBrowser.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/EngineWorker.h"
#include "targets/FtpTestServer.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// Converts the test server's host to a QString; every start text and every expected path below is
// built from it, so the server part the browser reports must equal this text exactly.
QString Host(const FtpTestServer& server) { return QString::fromStdString(server.Host()); }
// The account the test server accepts; the failed-login test also checks that neither this
// password nor a wrong one appears in the error message shown.
const QString kUser = QString::fromLatin1(FtpTestServer::kUser);
const QString kPassword = QString::fromLatin1(FtpTestServer::kPassword);

// Collects the column-0 texts of the direct children in tree order, so a comparison with a list
// such as {"2024", "2025"} also checks the order in which the browser inserted them; an item never
// listed, or listed with no subfolders, gives an empty list.
QStringList ChildTexts(const QTreeWidgetItem* item) {
  QStringList texts;
  for (int i = 0; i < item->childCount(); ++i) texts.append(item->child(i)->text(0));
  return texts;
}

// Returns the first direct child whose column-0 text matches exactly, or nullptr when none does;
// some callers hand the result straight to setCurrentItem, where nullptr clears the selection.
QTreeWidgetItem* Child(QTreeWidgetItem* item, const QString& text) {
  for (int i = 0; i < item->childCount(); ++i)
    if (item->child(i)->text(0) == text) return item->child(i);
  return nullptr;
}

// The folders whose listing the server was asked for, in order.
QStringList Listed(const FtpTestServer& server) {
  // Splits the server's command log into lines and keeps the argument of each MLSD or LIST
  // command: "MLSD /backup/2024" yields "/backup/2024", in the order the server received the
  // commands.
  QStringList folders;
  for (const QString& line : QString::fromStdString(server.Commands()).split(QLatin1Char('\n'))) {
    // Both verbs are four letters, so mid(5) skips the verb and one separator; trimmed drops
    // surrounding whitespace, and a LIST with no argument gives an empty entry.
    if (line.startsWith(QStringLiteral("MLSD")) || line.startsWith(QStringLiteral("LIST")))
      folders.append(line.mid(5).trimmed());
  }
  return folders;
}

}  // namespace

// Runs the folder browser and the options page's FTP target against a loopback test server.
// server_ is started once and shared by tests that only read its files; tests that need other
// server options or an exact command log start a server of their own.
class FtpBrowserTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // A failed start stops every test of the class, since they all connect to this server.
    QVERIFY(server_.Start());
    server_.WriteFile("backup/2024/jan/a.zip", "a");
    server_.WriteFile("backup/2025/b.zip", "b");
    // A file beside the folders: only folders may appear as children in the tree, so "backup" must
    // show "2024" and "2025" but not this file.
    server_.WriteFile("backup/readme.txt", "not a folder");
    server_.WriteFile("other/c.txt", "c");
  }

  // Each row gives a start text, whether SetStart accepts it, the expected server, folder and
  // GetPath result, and the one message expected on refusal; refused rows leave the other columns
  // empty.
  void startTextIsSplit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    // The scheme and the trailing slash go: server "host", folder "/backup", and GetPath joins
    // them without the slash again.
    QTest::newRow("url with folder") << "ftp://host/backup/" << true << "host" << "/backup"
                                     << "host/backup" << "";
    // The scheme is matched without regard to case; a bare host gets the folder "/" while GetPath
    // shows the host alone, with no slash after it.
    QTest::newRow("scheme in capitals") << "FTP://host" << true << "host" << "/" << "host" << "";
    // Backslashes become slashes and the trailing separator is dropped: "host\dir\sub\" gives
    // server "host" and folder "/dir/sub".
    QTest::newRow("backslashes") << "host\\dir\\sub\\" << true << "host" << "/dir/sub"
                                 << "host/dir/sub" << "";
    // A port after a colon stays part of the server text rather than being split off.
    QTest::newRow("port") << "127.0.0.1:2121/x" << true << "127.0.0.1:2121" << "/x"
                          << "127.0.0.1:2121/x" << "";
    // A text starting with two slashes or two backslashes, a single slash or a drive letter has no
    // usable server and is refused with the same message.
    QTest::newRow("network path") << "//share/x" << false << "" << "" << "" << "Invalid server name";
    QTest::newRow("windows network path")
        << "\\\\share\\x" << false << "" << "" << "" << "Invalid server name";
    QTest::newRow("local path") << "/home/me/backup" << false << "" << "" << ""
                                << "Invalid server name";
    QTest::newRow("drive path") << "C:\\Backup" << false << "" << "" << "" << "Invalid server name";
    // A scheme followed by nothing, or directly by a folder, is refused with a different message
    // than the path forms above.
    QTest::newRow("no server") << "ftp://" << false << "" << "" << "" << "Server cannot be empty";
    QTest::newRow("no server, folder") << "ftp:///backup" << false << "" << "" << ""
                                       << "Server cannot be empty";
  }
  // Splits each row's start text through SetStart and checks the parts; the real user and password
  // are passed, so acceptance depends on the text alone.
  void startTextIsSplit() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, server);
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QFETCH(QString, message);
    ScratchHome home;
    ScriptedPrompts prompts;
    CQnwFTPBrowser browser(home.AppFolderStd());
    QCOMPARE(browser.SetStart(text, kUser, kPassword), accepted);
    // An accepted text must show no message at all; a refused one exactly the row's message, once.
    QCOMPARE(prompts.asked, message.isEmpty() ? QStringList() : QStringList{message});
    // A refused text leaves Server, Folder and GetPath unchecked, as the data rows give no values
    // for them.
    if (!accepted) return;
    QCOMPARE(browser.Server(), server);
    QCOMPARE(browser.Folder(), folder);
    QCOMPARE(browser.GetPath(), path);
  }

  // The same browse runs once with the server refusing passive mode and once refusing active mode,
  // so each row passes only if the browser uses the mode the settings ask for.
  void levelsAreListedWhenOpenedAndTheChoiceIsReturned_data() {
    QTest::addColumn<bool>("passive");
    QTest::newRow("active") << false;
    QTest::newRow("passive") << true;
  }
  void levelsAreListedWhenOpenedAndTheChoiceIsReturned() {
    QFETCH(bool, passive);
    ScratchHome home;
    // The FTP Passive setting is written into the scratch app folder before the browser is
    // constructed from that folder, so it is in place whenever the browser reads it; the active
    // row leaves it unset.
    if (passive) AppSettings(home.AppFolderStd()).Set("FTP", "Passive", "1");
    // A server of its own rather than server_, because the mode restrictions are start options and
    // its command log must hold only this test's commands.
    FtpTestServer server;
    FtpTestServer::Options options;
    options.noActive = passive;
    options.noPassive = !passive;
    QVERIFY(server.Start(options));
    server.WriteFile("backup/2024/jan/a.zip", "a");
    server.WriteFile("backup/2025/b.zip", "b");
    server.WriteFile("backup/readme.txt", "not a folder");
    ScriptedPrompts prompts;
    CQnwFTPBrowser browser(home.AppFolderStd());
    QVERIFY(browser.SetStart(QStringLiteral("ftp://") + Host(server) + QStringLiteral("/backup/"),
                             kUser, kPassword));
    // Empties the command log so that Listed in OpenLevels sees only the listings made while the
    // dialog is open.
    server.ClearCommands();
    // The callback receives the dialog once it is shown and returns its answer; it walks the tree,
    // tries OK with nothing selected, then selects a folder two levels down.
    prompts.AnswerDialog([&](QDialog& dialog) -> int {
      OpenLevels(browser, server, dialog);
      // A failed QCOMPARE inside OpenLevels returns only from OpenLevels, so the failure is
      // checked here and the dialog rejected instead of going on with a half-built tree.
      if (QTest::currentTestFailed()) return QDialog::Rejected;
      // OK without a selection asks for one and keeps the dialog open.
      browser.Tree()->setCurrentItem(nullptr);
      // Button 1 is the dialog's OK; with no current item it must only ask for a selection, and if
      // it accepted anyway, returning at once lets the prompt and path comparisons below report
      // it.
      FindControl<QPushButton>(&dialog, 1)->click();
      if (dialog.result() == QDialog::Accepted) return QDialog::Accepted;
      QTreeWidgetItem* root = browser.Tree()->topLevelItem(0);
      // "jan" is only present because OpenLevels expanded "2024", which listed it.
      browser.Tree()->setCurrentItem(Child(Child(root, QStringLiteral("2024")), QStringLiteral("jan")));
      FindControl<QPushButton>(&dialog, 1)->click();
      return dialog.result();
    });
    QCOMPARE(browser.DoModal(), int(QDialog::Accepted));
    // The dialog's title is recorded as it opens and the selection reminder after it; no other
    // message may appear, so accepting "jan" raised no further warning.
    QCOMPARE(prompts.asked, QStringList({"Select FTP folder", "Please select a folder"}));
    // The path joins the host, the start folder and the names on the way down to the chosen item.
    QCOMPARE(browser.GetPath(), Host(server) + QStringLiteral("/backup/2024/jan"));
  }

  // Selecting the top-level item, which stands for the start folder itself, returns the start path
  // unchanged, with no slash appended.
  void choosingTheRootReturnsTheStartPath() {
    ScratchHome home;
    ScriptedPrompts prompts;
    CQnwFTPBrowser browser(home.AppFolderStd());
    QVERIFY(browser.SetStart(Host(server_) + QStringLiteral("/backup"), kUser, kPassword));
    prompts.AnswerDialog([&](QDialog& dialog) {
      browser.Tree()->setCurrentItem(browser.Tree()->topLevelItem(0));
      FindControl<QPushButton>(&dialog, 1)->click();
      return dialog.result();
    });
    QCOMPARE(browser.DoModal(), int(QDialog::Accepted));
    QCOMPARE(browser.GetPath(), Host(server_) + QStringLiteral("/backup"));
  }

  // With a bare host the start folder is "/" and the top-level item lists the server's root
  // folders; expanding "backup" lists it and then "2025" inside it is chosen.
  void serverRootListsTopFolders() {
    ScratchHome home;
    ScriptedPrompts prompts;
    CQnwFTPBrowser browser(home.AppFolderStd());
    QVERIFY(browser.SetStart(Host(server_), kUser, kPassword));
    QCOMPARE(browser.Folder(), QStringLiteral("/"));
    QStringList top, inBackup;
    prompts.AnswerDialog([&](QDialog& dialog) {
      QTreeWidgetItem* root = browser.Tree()->topLevelItem(0);
      top = ChildTexts(root);
      QTreeWidgetItem* backup = Child(root, QStringLiteral("backup"));
      // If the root listing lacks "backup", rejecting ends the dialog and the comparisons after
      // DoModal show what was listed instead.
      if (backup == nullptr) return int(QDialog::Rejected);
      backup->setExpanded(true);
      inBackup = ChildTexts(backup);
      browser.Tree()->setCurrentItem(Child(backup, QStringLiteral("2025")));
      FindControl<QPushButton>(&dialog, 1)->click();
      return dialog.result();
    });
    QCOMPARE(browser.DoModal(), int(QDialog::Accepted));
    QCOMPARE(top, QStringList({"backup", "other"}));
    QCOMPARE(inBackup, QStringList({"2024", "2025"}));
    QCOMPARE(browser.GetPath(), Host(server_) + QStringLiteral("/backup/2025"));
  }

  // A wrong password and a start folder the server lacks must both be caught on connecting, before
  // the dialog opens, with the same message prefix.
  void failedLoginIsReportedAndCancels_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << "backup" << "not the password";
    QTest::newRow("missing folder") << "nowhere" << kPassword;
  }
  void failedLoginIsReportedAndCancels() {
    QFETCH(QString, folder);
    QFETCH(QString, password);
    ScratchHome home;
    ScriptedPrompts prompts;
    CQnwFTPBrowser browser(home.AppFolderStd());
    QVERIFY(browser.SetStart(Host(server_) + QLatin1Char('/') + folder, kUser, password));
    // No dialog answer was set, and DoModal still returns Rejected: the failure ends it before the
    // dialog would show.
    QCOMPARE(browser.DoModal(), int(QDialog::Rejected));
    // The message only: the dialog itself was never shown.
    QCOMPARE(prompts.asked.size(), 1);
    QVERIFY2(prompts.asked[0].startsWith(QStringLiteral("Connection failed. Additional information:\n")),
             qPrintable(prompts.asked[0]));
    // 43 is the length of the prefix above, "Connection failed." (18) plus " Additional
    // information:" (24) plus the newline; a longer message means some detail follows it.
    QVERIFY(prompts.asked[0].size() > 43);
    // The detail may carry the server's reply but neither the password that was tried nor the
    // account's real one.
    QVERIFY(!prompts.asked[0].contains(password));
    QVERIFY(!prompts.asked[0].contains(kPassword));
  }

  // A listing that does not come: the dialog offers Cancel, which leaves the
  // folder closed; the next folder opens through a new login.
  void aSlowListingCanBeCancelled() {
    // A server of its own, started with slow listings, so that a listing waits long enough for its
    // connecting dialog to appear and be cancelled.
    FtpTestServer slow;
    FtpTestServer::Options options;
    // The delay is set far beyond the one-second bound checked after Cancel, so only Cancel can
    // end the wait in time.
    options.slowListingSeconds = 60;
    QVERIFY(slow.Start(options));
    slow.WriteFile("backup/slow/deep/x.txt", "x");
    slow.WriteFile("backup/quick/inner/y.txt", "y");
    ScratchHome home;
    ScriptedPrompts prompts;
    CQnwFTPBrowser browser(home.AppFolderStd());
    QVERIFY(browser.SetStart(Host(slow) + QStringLiteral("/backup"), kUser, kPassword));
    // Stays -1 unless the watch timer clicked Cancel while the expansion was running.
    qint64 sinceCancel = -1;
    bool closedAgain = false;
    QStringList quickChildren;
    prompts.AnswerDialog([&](QDialog& dialog) {
      // The tree is found by its control id in the shown dialog rather than through the browser
      // object.
      auto* tree = FindControl<QTreeWidget>(&dialog, 1178);
      QTreeWidgetItem* root = tree->topLevelItem(0);
      QTreeWidgetItem* folder = Child(root, QStringLiteral("slow"));
      if (folder == nullptr) return int(QDialog::Rejected);
      QElapsedTimer clock;
      // Polls every 20 ms for a visible connecting dialog while setExpanded below waits, which
      // only works if the browser keeps handling events during the listing; on the first sighting
      // it starts the clock and clicks Cancel, and the valid clock keeps it from clicking twice.
      QTimer watch;
      watch.setInterval(20);
      connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          auto* probe = qobject_cast<CConnectingDialog*>(w);
          if (probe == nullptr || !probe->isVisible() || clock.isValid()) continue;
          clock.start();
          QTest::mouseClick(probe->CancelButton(), Qt::LeftButton);
        }
      });
      watch.start();
      // Expanding "slow" starts its listing; the call returns once the listing ends or is
      // cancelled.
      folder->setExpanded(true);
      // Time from the Cancel click until the expansion returned.
      if (clock.isValid()) sinceCancel = clock.elapsed();
      watch.stop();
      // After Cancel the item must be collapsed and hold no children: the abandoned listing added
      // nothing.
      closedAgain = !folder->isExpanded() && folder->childCount() == 0;
      // Expanding "quick" afterwards checks that the browser can still list after the abandoned
      // connection; its one subfolder proves the listing succeeded.
      if (QTreeWidgetItem* quick = Child(root, QStringLiteral("quick"))) {
        quick->setExpanded(true);
        quickChildren = ChildTexts(quick);
      }
      return int(QDialog::Rejected);
    });
    QCOMPARE(browser.DoModal(), int(QDialog::Rejected));
    // Only the dialog title is recorded: cancelling the connecting dialog shows no message.
    QCOMPARE(prompts.asked, QStringList{QStringLiteral("Select FTP folder")});
    QVERIFY(closedAgain);
    QCOMPARE(quickChildren, QStringList{QStringLiteral("inner")});
    QVERIFY(sinceCancel >= 0);
    QVERIFY2(sinceCancel < 1000, qPrintable(QString::number(sinceCancel)));
    // Waits up to ten seconds for the abandoned background work to end, so it does not outlive the
    // test and the server it is connected to.
    QVERIFY(EngineWorker::WaitForAll(std::chrono::seconds(10)));
  }

  // Drives the options page as a user would: choose the FTP kind, fill in target, user and
  // password, test, browse, save, reload into a second document, then check a failing save and a
  // cancelled browse.
  void optionsPageTestsAndBrowsesTheFtpTarget() {
    ScratchHome home;
    ScriptedPrompts prompts;
    RecordingFrame frame;
    // The same closed address the options page tests use, so any cloud request made by the
    // document fails at once.
    AppSettings(home.AppFolderStd()).Set("Cloud", "ApiUrl", "https://127.0.0.1:9/");
    CStowlineDoc doc(home.AppFolderStd(), false);
    doc.SetFrame(&frame);
    COutputView page(&doc);
    doc.AddView(&page);
    page.OnInitialUpdate();
    // The kind is chosen before the fields are filled; the account fields and the browse button
    // are enabled only for kinds that use them.
    FindControl<CQdComboBox>(&page, 1170)->setCurrentIndex(COutputView::kTargetFtp);
    auto* target = FindControl<CQdEdit>(&page, 1105);
    target->setText(QStringLiteral("ftp://") + Host(server_) + QStringLiteral("/backup/"));
    FindControl<CQdEdit>(&page, 1168)->setText(kUser);
    FindControl<CQdEdit>(&page, 1167)->setText(kPassword);
    // The test button connects with the page's current target, user and password and reports
    // success in one message.
    QTest::mouseClick(FindControl<QPushButton>(&page, 1175), Qt::LeftButton);
    QCOMPARE(prompts.asked, QStringList{"Connection successfull."});

    // "..." opens the browser at the target and takes the chosen folder.
    prompts.asked.clear();
    prompts.AnswerDialog([](QDialog& dialog) {
      auto* tree = FindControl<QTreeWidget>(&dialog, 1178);
      QTreeWidgetItem* root = tree->topLevelItem(0);
      // The browser opens at the target folder "/backup", so "2025" is a direct child of the
      // top-level item.
      tree->setCurrentItem(Child(root, QStringLiteral("2025")));
      FindControl<QPushButton>(&dialog, 1)->click();
      return dialog.result();
    });
    QTest::mouseClick(FindControl<QPushButton>(&page, 1107), Qt::LeftButton);
    QCOMPARE(prompts.asked, QStringList{"Select FTP folder"});
    // The chosen path replaces the target text in the browser's form: no scheme, no trailing
    // slash.
    QCOMPARE(target->text(), Host(server_) + QStringLiteral("/backup/2025"));

    // The saved target, user name and password are the page's.
    QVERIFY(!doc.SaveConfiguration("1", "Name", false).isEmpty());
    // A second document and page in the same home read file "1" back, so the checks compare what
    // was stored, not what the first page still shows.
    CStowlineDoc reread(home.AppFolderStd(), false);
    COutputView again(&reread);
    reread.AddView(&again);
    again.OnInitialUpdate();
    QVERIFY(reread.LoadConfiguration("1"));
    QCOMPARE(FindControl<CQdComboBox>(&again, 1170)->currentText(), QStringLiteral("FTP server"));
    QCOMPARE(FindControl<CQdEdit>(&again, 1105)->text(), target->text());
    QCOMPARE(FindControl<CQdEdit>(&again, 1168)->text(), kUser);
    QCOMPARE(FindControl<CQdEdit>(&again, 1167)->text(), kPassword);

    // A folder the server lacks fails the validation: nothing is saved.
    target->setText(Host(server_) + QStringLiteral("/missing"));
    prompts.asked.clear();
    QCOMPARE(doc.SaveConfiguration("2", "Other", false), QString());
    // Exactly one message, the connection failure, and no other prompt.
    QCOMPARE(prompts.asked.size(), 1);
    QVERIFY(prompts.asked[0].startsWith(QStringLiteral("Connection failed. Additional information:\n")));
    // A cancelled browser keeps the target.
    target->setText(Host(server_) + QStringLiteral("/backup"));
    // The browser is rejected at once; the target must stay as typed before "..." was pressed.
    prompts.AnswerDialog([](QDialog&) { return int(QDialog::Rejected); });
    QTest::mouseClick(FindControl<QPushButton>(&page, 1107), Qt::LeftButton);
    QCOMPARE(target->text(), Host(server_) + QStringLiteral("/backup"));
  }

 private:
  // Checks the tree as the dialog opens, then opens two levels.
  void OpenLevels(CQnwFTPBrowser& browser, const FtpTestServer& server, QDialog& dialog) {
    // The dialog opens with this title and a minimum size of 250 by 250.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select FTP folder"));
    QVERIFY(dialog.minimumSize() == QSize(250, 250));
    QTreeWidget* tree = browser.Tree();
    // One top-level item stands for the start folder, labelled with host and folder, already
    // expanded, with its subfolders in name order and without the file.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), Host(server) + QStringLiteral("/backup"));
    QVERIFY(root->isExpanded());
    QCOMPARE(ChildTexts(root), QStringList({"2024", "2025"}));
    // Only the start folder was listed; its subfolders wait to be opened.
    QCOMPARE(Listed(server), QStringList{"/backup"});
    // An unlisted folder has no children yet but keeps its expand indicator, so opening it is what
    // triggers its listing.
    QTreeWidgetItem* y2024 = Child(root, QStringLiteral("2024"));
    QVERIFY(y2024 != nullptr);
    QCOMPARE(y2024->childCount(), 0);
    QCOMPARE(y2024->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // Expanding lists exactly this folder, logged after the start folder.
    y2024->setExpanded(true);
    QCOMPARE(ChildTexts(y2024), QStringList{"jan"});
    QCOMPARE(Listed(server), QStringList({"/backup", "/backup/2024"}));
    QTreeWidgetItem* jan = Child(y2024, QStringLiteral("jan"));
    jan->setExpanded(true);  // holds only a file: no expand button any more
    QCOMPARE(jan->childCount(), 0);
    // Once a listing finds no subfolders the indicator is turned off.
    QCOMPARE(jan->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  }

  // Started once and shared; its command log also holds other tests' commands, so exact log checks
  // use servers of their own.
  FtpTestServer server_;
};

// Creates the application object the widgets need and runs every private slot as a test, each
// _data slot feeding the slot of the same name.
QTEST_MAIN(FtpBrowserTest)
#include "ftp_browser_test.moc"
