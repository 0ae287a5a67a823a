// The Restore page and the "File exists" dialog: backup dates and archives in
// the list, the stored restore point, the target folder, the answers.
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "config/ConfigFile.h"
#include "desktop/COverwriteDialog.h"
#include "desktop/CQdEdit.h"
#include "desktop/CRestoreView.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "platform/ProfileFile.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// Drives the Restore page through its document. Tests write configuration files into a scratch
// application folder, send hints with UpdateAllViews, and read back the tree, the edits and what
// the document stores. RestorePage builds home, doc, frame and page in that order, since doc needs
// the home folder and page needs doc. It also registers the page as the doc's view before its
// initial update. Pure helpers such as GroupedSize and CommonParent are checked row by row from
// data tables, and the overwrite dialog is answered through scripted prompts.
struct RestorePage {
  ScratchHome home;
  CStowlineDoc doc;
  RecordingFrame frame;
  CRestoreView page{&doc};

  // The wizard flag is handed to the document; wizardRefusesWithoutRow is the only test that sets
  // it.
  explicit RestorePage(bool wizard = false) : doc(home.AppFolderStd(), wizard) {
    doc.SetFrame(&frame);
    doc.AddView(&page);
    page.OnInitialUpdate();
  }
  QTreeWidget* List() { return page.List(); }
  CQdEdit* Target() { return FindControl<CQdEdit>(&page, CRestoreView::kTargetId); }
  // Plain concatenation: no separator is inserted between the application folder and the name.
  QString Path(const QString& name) { return home.AppFolder() + name; }
  // A configuration file with one backup run per start time.
  QString WithRuns(const QString& name, const std::vector<int64_t>& starts) {
    // Writes key 1098 under Settings, then appends one result per start time whose status text is
    // "Success " followed by the number. Calling it again on the same file adds runs, as the four
    // rows in datesNewestFirstAndFocusKept show.
    const std::string path = Path(name).toStdString();
    ProfileFile::Write(path, "Settings", "1098", "Runs");
    for (int64_t start : starts)
      ConfigFile::WriteResult(path, start, "Success " + std::to_string(start));
    return Path(name);
  }
  // Start times are read from each row's UserRole data in display order, so the tests see the
  // sort.
  std::vector<int64_t> StartTimes() {
    std::vector<int64_t> out;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      out.push_back(List()->topLevelItem(i)->data(0, Qt::UserRole).toLongLong());
    return out;
  }
  // A negative row clears the current item instead of indexing past the list.
  void Focus(int row) { List()->setCurrentItem(row < 0 ? nullptr : List()->topLevelItem(row)); }
  // -1 when no row is current, the same value Focus accepts for "none".
  int FocusedRow() {
    return List()->currentItem() ? List()->indexOfTopLevelItem(List()->currentItem()) : -1;
  }
};

// Sizes and names are in different orders, so the listing shows whether rows follow the name or
// the size; the page shows them by name, last name first.
std::vector<CArchiveInfo> ThreeArchives() {
  return {
      {1234567, "Docs 2024-01-01.zip"}, {12, "Docs 2024-02-01.zip"}, {1000, "Docs 2024-03-01.zip"}};
}

}  // namespace

class RestoreViewTest : public QObject {
  Q_OBJECT
 private slots:
  void datesNewestFirstAndFocusKept();
  void noConfigurationListsNothing();
  void archivesListing();
  void groupedSize_data();
  void groupedSize();
  void commonParent_data();
  void commonParent();
  void targetFollowsSelectionAndBrowse();
  void storedRestorePoint_data();
  void storedRestorePoint();
  void restoreLogAndCommand();
  void wizardRefusesWithoutRow();
  void overwriteAnswers_data();
  void overwriteAnswers();
};

// Start times one day apart, written oldest first, must come out newest first, with each date
// formatted by DateText and each status copied from the stored result.
void RestoreViewTest::datesNewestFirstAndFocusKept() {
  RestorePage r;
  const QString file = r.WithRuns("1.slc", {1700000000, 1700086400, 1700172800});
  r.doc.UpdateAllViews(HintConfigPath, HintArgument::Text(file));
  QCOMPARE(r.StartTimes(), (std::vector<int64_t>{1700172800, 1700086400, 1700000000}));
  QCOMPARE(r.List()->topLevelItem(0)->text(0), CRestoreView::DateText(1700172800));
  QCOMPARE(r.List()->topLevelItem(2)->text(1), QStringLiteral("Success 1700000000"));
  QCOMPARE(r.List()->headerItem()->text(0), QStringLiteral("Date"));
  QCOMPARE(r.List()->headerItem()->text(1), QStringLiteral("Status"));
  QCOMPARE(r.FocusedRow(), 0);  // nothing remembered: the first row

  // A new run: the date chosen before stays chosen.
  r.Focus(1);
  // The focused row was index 1, start 1700086400; once a newer run is added, that start time sits
  // at index 2, so the check follows the start time, not the row number.
  r.WithRuns("1.slc", {1700259200});
  r.doc.UpdateAllViews(HintConfigPath, HintArgument::Text(file));
  QCOMPARE(r.List()->topLevelItemCount(), 4);
  QCOMPARE(r.List()->currentItem()->data(0, Qt::UserRole).toLongLong(), 1700086400);
  QVERIFY(r.List()->currentItem()->isSelected());
}

void RestoreViewTest::noConfigurationListsNothing() {
  RestorePage r;
  // A configuration numbered -1 lists nothing even though its file holds a run, and so does a
  // number whose file was never written.
  r.WithRuns("-1.slc", {1700000000});
  r.doc.UpdateAllViews(HintConfigPath, HintArgument::Text(r.Path("-1.slc")));
  QCOMPARE(r.List()->topLevelItemCount(), 0);
  r.doc.UpdateAllViews(HintConfigPath, HintArgument::Text(r.Path("9.slc")));  // missing file
  QCOMPARE(r.List()->topLevelItemCount(), 0);
}

void RestoreViewTest::archivesListing() {
  RestorePage r;
  r.doc.UpdateAllViews(HintConfigPath, HintArgument::Text(r.WithRuns("1.slc", {1700000000})));
  HintArgument listed;
  listed.archives = ThreeArchives();
  // An archive listing replaces the columns, the group box title and the rows.
  r.doc.UpdateAllViews(HintArchivesListed, listed);
  QCOMPARE(r.List()->headerItem()->text(0), QStringLiteral("Archive name"));
  QCOMPARE(r.List()->headerItem()->text(1), QStringLiteral("Size"));
  QCOMPARE(FindControl<QGroupBox>(&r.page, 1193)->title(), QStringLiteral("Backup files"));
  QStringList rows;
  for (int i = 0; i < r.List()->topLevelItemCount(); ++i)
    rows << r.List()->topLevelItem(i)->text(0) + "|" + r.List()->topLevelItem(i)->text(1);
  // Names in descending order, with sizes grouped in threes by spaces: 1234567 becomes "1 234
  // 567".
  QCOMPARE(rows, (QStringList{"Docs 2024-03-01.zip|1 000", "Docs 2024-02-01.zip|12",
                              "Docs 2024-01-01.zip|1 234 567"}));
  QVERIFY(r.List()->topLevelItem(0)->textAlignment(1) & Qt::AlignRight);

  // Dates again: their own columns come back.
  r.doc.UpdateAllViews(HintConfigPath, HintArgument::Text(r.Path("1.slc")));
  QCOMPARE(r.List()->headerItem()->text(0), QStringLiteral("Date"));
  QCOMPARE(FindControl<QGroupBox>(&r.page, 1193)->title(), QStringLiteral("Backup dates"));
}

// Covers the grouping boundary at 999 and 1000, and 2^32, one past the 32-bit range, to show
// nothing is truncated.
void RestoreViewTest::groupedSize_data() {
  QTest::addColumn<qulonglong>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("0") << 0ULL << "0";
  QTest::newRow("999") << 999ULL << "999";
  QTest::newRow("1000") << 1000ULL << "1 000";
  QTest::newRow("1234567") << 1234567ULL << "1 234 567";
  QTest::newRow("4 GiB") << 4294967296ULL << "4 294 967 296";
}

void RestoreViewTest::groupedSize() {
  QFETCH(qulonglong, bytes);
  QFETCH(QString, text);
  QCOMPARE(CRestoreView::GroupedSize(bytes), text);
}

// A single folder gives its parent, not itself, and a folder with its own subfolder gives the
// parent of the shorter one. Components compare case-sensitively, and paths with no shared folder
// give the root.
void RestoreViewTest::commonParent_data() {
  QTest::addColumn<QStringList>("paths");
  QTest::addColumn<QString>("parent");
  QTest::newRow("sibling and file below") << QStringList{"/Data/A", "/Data/B/x.txt"} << "/Data";
  QTest::newRow("one folder gives its parent") << QStringList{"/home/ann/Docs"} << "/home/ann";
  QTest::newRow("a folder and its subfolder") << QStringList{"/a/b/c", "/a/b/c/d"} << "/a/b";
  QTest::newRow("top-level folder") << QStringList{"/home"} << "/";
  QTest::newRow("different trees") << QStringList{"/home/ann", "/srv/x"} << "/";
  QTest::newRow("names differ in case") << QStringList{"/Data/a", "/data/b"} << "/";
  QTest::newRow("non-Latin") << QStringList{"/home/ann/日本/a", "/home/ann/日本/b"}
                             << "/home/ann/日本";
}

void RestoreViewTest::commonParent() {
  QFETCH(QStringList, paths);
  QFETCH(QString, parent);
  std::map<std::string, std::string> selection;
  // Every path gets the same value "3"; only the paths differ between rows.
  for (const QString& p : paths) selection[p.toStdString()] = "3";
  QCOMPARE(QString::fromStdString(CRestoreView::CommonParent(selection)), parent);
}

void RestoreViewTest::targetFollowsSelectionAndBrowse() {
  RestorePage r;
  ScriptedPrompts prompts;
  HintArgument read;
  read.selection = {{"/Data/A", "3"}, {"/Data/B/x.txt", "2"}};
  // Reading a selection sets both the edit and doc.restoreTarget to the common parent of the
  // selected paths.
  r.doc.UpdateAllViews(HintReadSelection, read);
  QCOMPARE(r.Target()->text(), QStringLiteral("/Data"));
  QCOMPARE(r.doc.restoreTarget, QStringLiteral("/Data"));
  // Typing updates restoreTarget with the trailing slashes removed, while the edit keeps the text
  // as typed.
  r.Target()->setText("/srv/restore//");
  QCOMPARE(r.doc.restoreTarget, QStringLiteral("/srv/restore"));

  auto* browse = FindControl<QPushButton>(&r.page, CRestoreView::kBrowseId);
  QTest::mouseClick(browse, Qt::LeftButton);  // cancelled: unchanged
  QCOMPARE(r.Target()->text(), QStringLiteral("/srv/restore//"));
  // With a scripted folder, the second click writes it into the edit and the document; asked
  // records the title of both folder prompts.
  prompts.AnswerFolder("/home/ann/Zurück");
  QTest::mouseClick(browse, Qt::LeftButton);
  QCOMPARE(r.Target()->text(), QStringLiteral("/home/ann/Zurück"));
  QCOMPARE(r.doc.restoreTarget, QStringLiteral("/home/ann/Zurück"));
  QCOMPARE(prompts.asked, (QStringList{"Select folder:", "Select folder:"}));
}

void RestoreViewTest::storedRestorePoint_data() {
  QTest::addColumn<QString>("list");    // "dates", "archives" or "zero" (a run at time 0)
  QTest::addColumn<int>("focus");       // row, -1 none
  QTest::addColumn<QString>("stored");  // key 1181; "" missing, "now" the current time

  // The stored value depends on the mode: a start time for a date row, the row text for an archive
  // row, and the current time when the focused run started at 0. No key is written when no row is
  // focused.
  QTest::newRow("a date: its start time") << "dates" << 1 << "1700086400";
  QTest::newRow("newest date") << "dates" << 0 << "1700172800";
  QTest::newRow("no row: nothing") << "dates" << -1 << "";
  QTest::newRow("an archive: the row text") << "archives" << 1 << "Docs 2024-02-01.zip";
  QTest::newRow("time 0: the current time") << "zero" << 0 << "now";
}

void RestoreViewTest::storedRestorePoint() {
  QFETCH(QString, list);
  QFETCH(int, focus);
  QFETCH(QString, stored);

  RestorePage r;
  QString file = r.WithRuns(
      "1.slc", list == "zero" ? std::vector<int64_t>{0}
                              : std::vector<int64_t>{1700000000, 1700086400, 1700172800});
  r.doc.UpdateAllViews(HintConfigPath, HintArgument::Text(file));
  if (list == "archives") {
    r.doc.restoreFromArchive = true;
    HintArgument listed;
    listed.archives = ThreeArchives();
    r.doc.UpdateAllViews(HintArchivesListed, listed);
  }
  r.Focus(focus);
  // Taken before saving, in whole seconds, so a "now" value written during the save can only be
  // equal or later.
  const QString before = QString::number(QDateTime::currentSecsSinceEpoch());
  QString saved = r.doc.SaveConfiguration("2", "Two", false);
  QVERIFY(!saved.isEmpty());
  std::optional<std::string> value = ProfileFile::Read(saved.toStdString(), "Settings", "1181");
  // With no focused row, key 1181 is absent, not empty.
  if (stored.isEmpty()) {
    QVERIFY(!value.has_value());
    return;
  }
  QVERIFY(value.has_value());
  if (stored == "now") {
    QVERIFY(QString::fromStdString(*value).toLongLong() >= before.toLongLong());
    return;
  }
  QCOMPARE(QString::fromStdString(*value), stored);
  // Only date rows are checked for being focused again after loading.
  if (list != "dates") return;

  // Loading focuses the stored date again, whatever was focused before.
  r.Focus(2 - focus);
  // Moving focus first turns row 0 into row 2, while row 1 stays put. 2.slc then gets the three
  // runs, so the stored start time is among the loaded rows.
  r.WithRuns("2.slc", {1700000000, 1700086400, 1700172800});
  QVERIFY(r.doc.LoadConfiguration("2"));
  QCOMPARE(r.FocusedRow(), focus);
}

void RestoreViewTest::restoreLogAndCommand() {
  RestorePage r;
  // Configuration 7 reads 7_restore.log; its CRLF lines must reach the pane as LF lines with the
  // trailing break dropped.
  QFile log(r.Path("7_restore.log"));
  QVERIFY(log.open(QIODevice::WriteOnly));
  log.write("Restore started\r\nRestored 3 files\r\n");
  log.close();
  QFile scratch(r.Path("~temporary~_restore.log"));
  QVERIFY(scratch.open(QIODevice::WriteOnly));
  scratch.write("scratch\n");
  scratch.close();
  auto* pane = FindControl<QPlainTextEdit>(&r.page, CRestoreView::kLogId);
  r.doc.UpdateAllViews(HintConfigSelected, HintArgument::Number(7));
  QCOMPARE(pane->toPlainText(), QStringLiteral("Restore started\nRestored 3 files"));
  // Number -1 reads the ~temporary~ log, and a number with no log file empties the pane rather
  // than keeping the previous text.
  r.doc.UpdateAllViews(HintConfigSelected, HintArgument::Number(-1));
  QCOMPARE(pane->toPlainText(), QStringLiteral("scratch"));
  r.doc.UpdateAllViews(HintConfigSelected, HintArgument::Number(8));
  QCOMPARE(pane->toPlainText(), QString());

  auto* restore = FindControl<QPushButton>(&r.page, CRestoreView::kRestoreId);
  // Clicking Restore sends CmdRestore to the frame once; the button stays disabled between the
  // run-started and run-stopped hints.
  QTest::mouseClick(restore, Qt::LeftButton);
  QCOMPARE(r.frame.commands, std::vector<int>{CmdRestore});
  r.doc.UpdateAllViews(HintRunStarted);
  QVERIFY(!restore->isEnabled());
  r.doc.UpdateAllViews(HintRunStopped);
  QVERIFY(restore->isEnabled());
}

void RestoreViewTest::wizardRefusesWithoutRow() {
  RestorePage r(/*wizard=*/true);
  ScriptedPrompts prompts;
  // Wizard task 4 at step 14 with nothing focused refuses to save. It returns an empty path and
  // prompts for a date, then, in archive mode, for a file.
  r.doc.wizardTask = 4;
  r.doc.wizardStep = 14;
  QVERIFY(r.doc.SaveConfiguration("~temporary~", "", true).isEmpty());
  r.doc.restoreFromArchive = true;
  QVERIFY(r.doc.SaveConfiguration("~temporary~", "", true).isEmpty());
  QCOMPARE(prompts.asked, (QStringList{"Please select a date.", "Please select a file."}));

  HintArgument listed;
  listed.archives = ThreeArchives();
  r.doc.UpdateAllViews(HintArchivesListed, listed);
  // Moving to step 15 focuses the first archive row, after which saving at step 14 succeeds.
  r.doc.wizardStep = 15;
  r.doc.UpdateAllViews(HintWizardStep);
  QCOMPARE(r.FocusedRow(), 0);  // the target step picks the first row
  r.doc.wizardStep = 14;
  QVERIFY(!r.doc.SaveConfiguration("~temporary~", "", true).isEmpty());
}

void RestoreViewTest::overwriteAnswers_data() {
  QTest::addColumn<QString>("action");  // a button's number, "esc", "close" or "enter"
  QTest::addColumn<int>("result");
  // A button's number doubles as the result Ask returns; Esc and closing give the Cancel result 2,
  // and Enter gives the default No result 7.
  QTest::newRow("Yes") << "6" << 6;
  QTest::newRow("Yes to all") << "1184" << 1184;
  QTest::newRow("No") << "7" << 7;
  QTest::newRow("No to all") << "1186" << 1186;
  QTest::newRow("Cancel") << "2" << 2;
  QTest::newRow("Esc is Cancel") << "esc" << 2;
  QTest::newRow("closing is Cancel") << "close" << 2;
  QTest::newRow("Enter is the default No") << "enter" << 7;
}

void RestoreViewTest::overwriteAnswers() {
  QFETCH(QString, action);
  QFETCH(int, result);
  ScriptedPrompts prompts;
  QString shownPath;
  // Shows the dialog, acts on it as the row says, and returns the dialog's own result, so the code
  // reported is what the dialog set.
  prompts.AnswerDialog([&](QDialog& dialog) {
    shownPath = FindControl<QLabel>(&dialog, COverwriteDialog::kPathId)->text();
    dialog.show();
    if (action == "esc")
      QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (action == "close")
      dialog.close();
    else if (action == "enter")
      QTest::keyClick(&dialog, Qt::Key_Return);
    else
      FindControl<QPushButton>(&dialog, action.toInt())->click();
    return dialog.result();
  });
  // Ask with no parent returns that code, shows the "File exists" prompt once, and puts the path
  // in its label unchanged.
  QCOMPARE(COverwriteDialog::Ask(nullptr, "/srv/restore/Données/a.txt"), result);
  QCOMPARE(prompts.asked, QStringList{"File exists"});
  QCOMPARE(shownPath, QStringLiteral("/srv/restore/Données/a.txt"));
}

QTEST_MAIN(RestoreViewTest)
#include "restore_view_test.moc"
