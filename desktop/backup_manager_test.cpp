// The Backup manager page: the list of saved configurations, saving under a
// name and number, opening, deleting with the logs, the name suggestion.
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <ctime>

#include "config/ConfigFile.h"
#include "desktop/CBackupView.h"
#include "desktop/CQdEdit.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "platform/ProfileFile.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// A Backup manager page on a document in a scratch home, with a frame that records messages and
// commands. Members are destroyed in reverse order, so the page goes before the document it points
// to, and the scratch home goes last.
struct ManagerPage {
  ScratchHome home;
  std::unique_ptr<CStowlineDoc> doc;
  RecordingFrame frame;
  std::unique_ptr<CBackupView> page;

  // Configuration files are written before the page is first filled.
  explicit ManagerPage(const std::function<void(const std::string& folder)>& files = {},
                       bool wizard = false) {
    // The files are written before the document is constructed, so the page's first fill already
    // sees them.
    if (files) files(home.AppFolderStd());
    doc = std::make_unique<CStowlineDoc>(home.AppFolderStd(), wizard);
    page = std::make_unique<CBackupView>(doc.get());
    // The frame and the view are attached before OnInitialUpdate, so the first fill can already
    // notify them.
    doc->SetFrame(&frame);
    doc->AddView(page.get());
    page->OnInitialUpdate();
    page->resize(700, 500);
    page->show();
  }
  QTreeWidget* List() { return page->List(); }
  CQdEdit* Name() { return FindControl<CQdEdit>(page.get(), CBackupView::kNameId); }
  QPushButton* Button(int id) { return FindControl<QPushButton>(page.get(), id); }
  QString File(const QString& name) { return home.AppFolder() + name; }

  // "name|type|date|result|number" per row, top first.
  QStringList Rows() {
    QStringList rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* r = List()->topLevelItem(i);
      rows << QStringLiteral("%1|%2|%3|%4|%5")
                  .arg(r->text(0), r->text(1), r->text(2), r->text(3),
                       r->data(0, Qt::UserRole).toString());
    }
    return rows;
  }
  // Makes current the row whose stored number matches, for example -1 for the wizard's archive
  // row; with no match the current row stays as it was.
  void Focus(int number) {
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      if (List()->topLevelItem(i)->data(0, Qt::UserRole).toInt() == number)
        List()->setCurrentItem(List()->topLevelItem(i));
  }
  // Typed key by key so the field sees user edits and the document becomes modified.
  void Type(const QString& name) {
    Name()->clear();
    QTest::keyClicks(Name(), name);
  }
};

// Key 1098 holds the configuration's name and key 1057 the incremental flag: "1" lists as
// Incremental and "0" as Full.
void WriteConfiguration(const std::string& path, const std::string& name,
                        const std::string& incremental) {
  ProfileFile::Write(path, "Settings", "1098", name);
  ProfileFile::Write(path, "Settings", "1057", incremental);
}

// Formats the time the way the list shows it, to the minute in local time, so the expected row
// matches in any time zone.
QString LocalMinutes(int64_t seconds) {
  time_t t = time_t(seconds);
  struct tm local {};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return QString::fromLatin1(text);
}

// Three numbered files: 1 named Alpha, incremental and with a result; 3 named Beta and full; 2
// without a name. A "~temporary~" file and a folder named like a configuration are also present,
// and neither shows up as a row.
void ThreeConfigurations(const std::string& folder) {
  WriteConfiguration(folder + "1.slc", "Alpha", "1");
  ConfigFile::WriteResult(folder + "1.slc", 1700000000, "Success");
  WriteConfiguration(folder + "3.slc", "Beta", "0");
  ProfileFile::Write(folder + "2.slc", "Settings", "1035", "no name");
  WriteConfiguration(folder + "~temporary~.slc", "Scratch", "1");
  QDir().mkpath(QString::fromStdString(folder + "folder.slc"));
}

}  // namespace

class BackupManagerTest : public QObject {
  Q_OBJECT
 private slots:
  void listsSavedConfigurations();
  void emptyFolderListsNothing();
  void saveNumbersAndNames_data();
  void saveNumbersAndNames();
  void freedNumbersAreNotReused();
  void openAsksToSaveAndLoads();
  void deleteRemovesFilesAndLogs_data();
  void deleteRemovesFilesAndLogs();
  void logPaneFollowsFocusedRow();
  void runEndedKeepsFocusAndReportsIt();
  void runDisablesCommands();
  void wizardSteps();
  void suggestName_data();
  void suggestName();
};

void BackupManagerTest::listsSavedConfigurations() {
  ManagerPage m(ThreeConfigurations);
  QCOMPARE(m.Rows(),
           (QStringList{"Beta|Full|Never|Not available|3", "???|Full|Never|Not available|2",
                        "Alpha|Incremental|" + LocalMinutes(1700000000) + "|Success|1"}));
  QCOMPARE(m.page->HighestNumber(), 3);
  QCOMPARE(m.List()->columnCount(), 4);
  QCOMPARE(m.List()->headerItem()->text(2), QStringLiteral("Last run date"));
}

void BackupManagerTest::emptyFolderListsNothing() {
  ManagerPage m;
  QCOMPARE(m.List()->topLevelItemCount(), 0);
  // With no rows there is nothing to open or delete, and the new document starts unmodified.
  QVERIFY(!m.Button(CBackupView::kOpenId)->isEnabled());
  QVERIFY(!m.Button(CBackupView::kDeleteId)->isEnabled());
  QVERIFY(!m.doc->IsModified());
}

void BackupManagerTest::saveNumbersAndNames_data() {
  QTest::addColumn<int>("opened");    // configuration opened first, 0 none
  QTest::addColumn<QString>("name");  // name typed before Save
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("number");  // the file written, 0 none

  // The highest number is 3, so a new configuration is written to 4.slc.
  QTest::newRow("new name takes the next number") << 0 << "Gamma"
                                                  << "" << 4;
  QTest::newRow("empty name") << 0 << ""
                              << "Please enter backup name." << 0;
  QTest::newRow("name of another configuration, any case")
      << 0 << "beta"
      << "This name is already used, please enter another one." << 0;
  // Names are compared without regard to case, and an opened configuration counts against itself
  // unless the typed name matches its own exactly, as in the next row.
  QTest::newRow("own name in another case is another name")
      << 3 << "beta"
      << "This name is already used, please enter another one." << 0;
  QTest::newRow("own name saves over itself") << 3 << "Beta"
                                              << "" << 3;
  // Saving an opened configuration under a new name writes a new file with the next number and
  // leaves 3.slc alone.
  QTest::newRow("opened one under a new name") << 3 << "Delta"
                                               << "" << 4;
}

void BackupManagerTest::saveNumbersAndNames() {
  QFETCH(int, opened);
  QFETCH(QString, name);
  QFETCH(QString, message);
  QFETCH(int, number);

  ManagerPage m(ThreeConfigurations);
  ScriptedPrompts prompts;
  if (opened != 0) {
    m.Focus(opened);
    QTest::mouseClick(m.Button(CBackupView::kOpenId), Qt::LeftButton);
  }
  // Typing one extra character and deleting it modifies the document even when the name is empty
  // or equal to the current one.
  m.Type(name + "x");
  QTest::keyClick(m.Name(), Qt::Key_Backspace);  // a change, whatever the name
  QVERIFY(m.doc->IsModified());
  QTest::mouseClick(m.Button(CBackupView::kSaveId), Qt::LeftButton);

  QCOMPARE(prompts.asked, message.isEmpty() ? QStringList() : QStringList{message});
  // A refused save leaves the document modified and writes no new file.
  if (number == 0) {
    QVERIFY(m.doc->IsModified());
    QVERIFY(!QFile::exists(m.File("4.slc")));
    return;
  }
  QVERIFY(!m.doc->IsModified());
  const std::string path = m.File(QString::number(number) + ".slc").toStdString();
  QCOMPARE(QString::fromStdString(ConfigFile::ReadText(path, 1098)), name);
  QCOMPARE(m.doc->Name(), name);
  QCOMPARE(m.List()->currentItem()->data(0, Qt::UserRole).toInt(), number);
  QCOMPARE(m.List()->currentItem()->text(0), name);
  // A successful save ends by asking the frame for WM_SERVICE_RESTART.
  QCOMPARE(m.frame.messages.back(), int(WM_SERVICE_RESTART));
}

void BackupManagerTest::freedNumbersAreNotReused() {
  ManagerPage m(ThreeConfigurations);
  ScriptedPrompts prompts;
  prompts.AnswerMessage(QMessageBox::Yes);
  // Deleting 2 leaves 3 as the highest number, so the new configuration still gets 4 and number 2
  // stays unused.
  m.Focus(2);
  QTest::mouseClick(m.Button(CBackupView::kDeleteId), Qt::LeftButton);
  m.Type("Epsilon");
  QTest::mouseClick(m.Button(CBackupView::kSaveId), Qt::LeftButton);
  QVERIFY(QFile::exists(m.File("4.slc")));
  QVERIFY(!QFile::exists(m.File("2.slc")));
  QCOMPARE(m.page->HighestNumber(), 4);
}

void BackupManagerTest::openAsksToSaveAndLoads() {
  ManagerPage m(ThreeConfigurations);
  ScriptedPrompts prompts;
  // The document is modified before the double click, so opening asks first; No discards the typed
  // name.
  m.Type("Unsaved");
  prompts.AnswerMessage(QMessageBox::No);
  m.Focus(1);
  // A double click: the press that starts it, then the double-click event.
  const QPoint row = m.List()->visualItemRect(m.List()->currentItem()).center();
  QTest::mousePress(m.List()->viewport(), Qt::LeftButton, Qt::NoModifier, row);
  QTest::mouseRelease(m.List()->viewport(), Qt::LeftButton, Qt::NoModifier, row);
  QTest::mouseDClick(m.List()->viewport(), Qt::LeftButton, Qt::NoModifier, row);
  QCOMPARE(prompts.asked, QStringList{"Document has been modified. Save changes?"});
  QCOMPARE(m.Name()->text(), QStringLiteral("Alpha"));
  QCOMPARE(m.doc->Name(), QStringLiteral("Alpha"));
  QVERIFY(m.doc->PathName().endsWith("/1.slc"));
  QVERIFY(!m.doc->IsModified());
  // Opening a saved configuration clears the archive-restore flag.
  QVERIFY(!m.doc->restoreFromArchive);

  // Unmodified: opened without a question.
  prompts.asked.clear();
  m.Focus(3);
  QTest::mouseClick(m.Button(CBackupView::kOpenId), Qt::LeftButton);
  QVERIFY(prompts.asked.isEmpty());
  QCOMPARE(m.doc->Name(), QStringLiteral("Beta"));

  // Yes saves first; a refused save keeps the document where it was.
  m.Type("Alpha");
  prompts.AnswerMessage(QMessageBox::Yes);
  m.Focus(1);
  QTest::mouseClick(m.Button(CBackupView::kOpenId), Qt::LeftButton);
  QCOMPARE(prompts.asked, (QStringList{"Document has been modified. Save changes?",
                                       "This name is already used, please enter another one."}));
  QCOMPARE(m.doc->Name(), QStringLiteral("Beta"));
  QVERIFY(m.doc->IsModified());
}

void BackupManagerTest::deleteRemovesFilesAndLogs_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("editing");  // the deleted one is the one being edited
  QTest::newRow("yes, another one") << int(QMessageBox::Yes) << false;
  QTest::newRow("yes, the one being edited") << int(QMessageBox::Yes) << true;
  QTest::newRow("no") << int(QMessageBox::No) << true;
}

void BackupManagerTest::deleteRemovesFilesAndLogs() {
  QFETCH(int, answer);
  QFETCH(bool, editing);
  // Beta gets a backup log and a restore log, and Alpha gets a backup log that must survive Beta's
  // deletion.
  ManagerPage m([](const std::string& folder) {
    ThreeConfigurations(folder);
    for (const char* log : {"3.log", "3_restore.log", "1.log"})
      QFile(QString::fromStdString(folder + log)).open(QIODevice::WriteOnly);
  });
  ScriptedPrompts prompts;
  if (editing) {
    m.Focus(3);
    QTest::mouseClick(m.Button(CBackupView::kOpenId), Qt::LeftButton);
    m.Type("Beta changed");
  }
  // Cleared so only the messages sent by the delete are compared.
  m.frame.messages.clear();
  prompts.AnswerMessage(answer);
  m.Focus(3);
  QTest::mouseClick(m.Button(CBackupView::kDeleteId), Qt::LeftButton);
  QCOMPARE(prompts.asked, QStringList{"Are you sure?"});
  // Yes removes the configuration and both of its logs. When it was the one being edited, the page
  // also sends CmdNew, which leaves a fresh unmodified document. No keeps all three rows and sends
  // nothing.
  const bool deleted = answer == QMessageBox::Yes;
  for (const char* file : {"3.slc", "3.log", "3_restore.log"})
    QCOMPARE(QFile::exists(m.File(file)), !deleted);
  QVERIFY(QFile::exists(m.File("1.log")));
  QCOMPARE(m.frame.messages, deleted ? std::vector<int>{WM_SERVICE_RESTART} : std::vector<int>{});
  const bool renewed = deleted && editing;
  QCOMPARE(m.frame.commands, renewed ? std::vector<int>{CmdNew} : std::vector<int>{});
  if (renewed) QVERIFY(!m.doc->IsModified());
  QCOMPARE(m.List()->topLevelItemCount(), deleted ? 2 : 3);
}

void BackupManagerTest::logPaneFollowsFocusedRow() {
  ManagerPage m([](const std::string& folder) {
    ThreeConfigurations(folder);
    QFile log(QString::fromStdString(folder + "1.log"));
    QVERIFY(log.open(QIODevice::WriteOnly));
    // The non-ASCII dash checks the encoding. The pane shows the text without its final newline.
    log.write("first line\nsecond — line\n");
  });
  auto* pane = FindControl<QPlainTextEdit>(m.page.get(), CBackupView::kLogId);
  m.Focus(1);
  QCOMPARE(pane->toPlainText(), QStringLiteral("first line\nsecond — line"));
  QVERIFY(m.Button(CBackupView::kOpenId)->isEnabled());
  m.Focus(3);
  // Beta has no log file, so the pane is emptied rather than left showing Alpha's log.
  QCOMPARE(pane->toPlainText(), QString());
}

void BackupManagerTest::runEndedKeepsFocusAndReportsIt() {
  ManagerPage m(ThreeConfigurations);
  // An extra view that records the number carried by each HintConfigSelected.
  struct Listener : CSLFormView {
    using CSLFormView::CSLFormView;
    std::vector<int64_t> selected;
    void OnUpdate(ViewHint hint, const HintArgument& a) override {
      if (hint == HintConfigSelected) selected.push_back(a.number);
    }
  } listener(m.doc.get(), 1);
  m.doc->AddView(&listener);
  m.Focus(1);
  // The new result is written to disk before the hint, so the refresh has to re-read the file to
  // show it.
  ConfigFile::WriteResult(m.File("1.slc").toStdString(), 1700001000,
                          "Success - No new files or folders to backup");
  // The end of a run refreshes the list, keeps the focused row selected and reports it once
  // through HintConfigSelected; a plain Refresh reports nothing.
  m.doc->UpdateAllViews(HintRunEnded, HintArgument::Number(0));
  QCOMPARE(m.List()->currentItem()->data(0, Qt::UserRole).toInt(), 1);
  QVERIFY(m.List()->currentItem()->isSelected());
  QCOMPARE(m.List()->currentItem()->text(3),
           QStringLiteral("Success - No new files or folders to backup"));
  QCOMPARE(listener.selected, std::vector<int64_t>{1});
  m.page->Refresh();
  QCOMPARE(listener.selected.size(), size_t(1));  // a plain refresh reports nothing
}

void BackupManagerTest::runDisablesCommands() {
  ManagerPage m(ThreeConfigurations);
  m.Focus(1);
  // While a run is in progress, Open, Delete and Save stay disabled even after the focus moves to
  // another row, until HintRunStopped.
  m.doc->UpdateAllViews(HintRunStarted);
  for (int id : {CBackupView::kOpenId, CBackupView::kDeleteId, CBackupView::kSaveId})
    QVERIFY(!m.Button(id)->isEnabled());
  m.Focus(3);
  QVERIFY(!m.Button(CBackupView::kOpenId)->isEnabled());
  m.doc->UpdateAllViews(HintRunStopped);
  for (int id : {CBackupView::kOpenId, CBackupView::kDeleteId, CBackupView::kSaveId})
    QVERIFY(m.Button(id)->isEnabled());
}

void BackupManagerTest::wizardSteps() {
  ManagerPage m(ThreeConfigurations, /*wizard=*/true);
  ScriptedPrompts prompts;
  QVERIFY(m.Button(CBackupView::kSaveId)->isHidden());
  QVERIFY(m.Button(CBackupView::kOpenId)->isHidden());
  auto shown = [&](int id) { return !FindControl<QWidget>(m.page.get(), id)->isHidden(); };

  // The restore task lists the archive row last and opens it by Next.
  m.doc->wizardTask = 4;
  m.doc->wizardStep = 1;
  m.doc->UpdateAllViews(HintWizardStep);
  QVERIFY(shown(1140) && !shown(1139) && !shown(1174));
  QCOMPARE(m.List()->topLevelItemCount(), 4);
  QCOMPARE(m.Rows().back(), QStringLiteral("- Restore directly from backup archive -||||-1"));
  QCOMPARE(m.List()->currentItem(), m.List()->topLevelItem(0));  // the first row by default
  // Next on the archive row sets restoreFromArchive. Next at the restore-source step 17 then asks
  // the frame to list archives.
  m.Focus(-1);
  m.doc->UpdateAllViews(HintWizardNext);
  QVERIFY(m.doc->restoreFromArchive);
  m.doc->wizardStep = 17;
  m.doc->UpdateAllViews(HintWizardNext);
  QCOMPARE(m.frame.messages, std::vector<int>{WM_LIST_ARCHIVES});

  // The run task refuses the list step without a row.
  m.doc->wizardTask = 5;
  m.doc->wizardStep = 1;
  // With no current row, the execute task's save is refused: SaveConfiguration returns an empty
  // string after the prompt.
  m.List()->setCurrentItem(nullptr);
  QVERIFY(m.doc->SaveConfiguration("~temporary~", "", true).isEmpty());
  QCOMPARE(prompts.asked, QStringList{"Please select a backup configuration."});

  // The create task names the configuration at step 11 and refuses a used name.
  prompts.asked.clear();
  m.doc->wizardTask = 0;
  m.doc->wizardStep = 11;
  m.doc->UpdateAllViews(HintWizardStep);
  QVERIFY(shown(1139) && shown(CBackupView::kNameId) && !shown(1140) && !shown(1174));
  // At the create task's naming step, "alpha" is refused because it matches Alpha without regard
  // to case.
  m.Type("alpha");
  QVERIFY(m.doc->SaveConfiguration("~temporary~", "", true).isEmpty());
  QCOMPARE(prompts.asked, QStringList{"This name is already used, please enter another one."});
  // Next with an unused name saves the configuration as number 4.
  m.Type("Omega");
  m.doc->UpdateAllViews(HintWizardNext);
  QVERIFY(QFile::exists(m.File("4.slc")));

  m.doc->wizardStep = 13;
  m.doc->UpdateAllViews(HintWizardStep);
  QVERIFY(shown(1174) && !shown(1139) && !shown(1140));
  // At a step the page does not serve, such as the source step, the whole page is hidden.
  m.doc->wizardStep = 2;
  m.doc->UpdateAllViews(HintWizardStep);
  QVERIFY(m.page->isHidden());
}

void BackupManagerTest::suggestName_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("name");
  // The expected names show that placeholders such as \YYYY and \hh are dropped along with the
  // separators and blanks around them at the end.
  QTest::newRow("default pattern") << "My files to backup \\YYYY-\\MM-\\DD \\hh \\mm \\ss"
                                   << "My files to backup";
  QTest::newRow("trailing placeholders") << "Backup \\YYYY\\MM"
                                         << "Backup";
  // The characters / : * ? " < > | are dropped, and the hyphen is kept.
  QTest::newRow("forbidden characters") << "a/b:c*d?e\"f<g>h|i-j"
                                        << "abcdefghij";
  // \hh is a placeholder but \HH is not, so only the letters HH remain of it.
  QTest::newRow("placeholders are case-sensitive") << "Run \\HH\\hh"
                                                   << "Run HH";
  QTest::newRow("doubled blanks") << "Docs  of  Ann"
                                  << "DocsofAnn";
}

void BackupManagerTest::suggestName() {
  QFETCH(QString, pattern);
  QFETCH(QString, name);
  ManagerPage m;
  // The pattern travels as the hint's text, and the page fills its name field with the suggestion.
  m.doc->UpdateAllViews(HintSuggestName, HintArgument::Text(pattern));
  QCOMPARE(m.Name()->text(), name);
}

QTEST_MAIN(BackupManagerTest)
#include "backup_manager_test.moc"
