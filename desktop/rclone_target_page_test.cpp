// The backup options page with an rclone remote as the target: its controls,
// the folder browser over rclone's remotes and folders, and "Test", against
// rclone's local backend in a scratch folder.
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "desktop/COutputView.h"
#include "desktop/CQdComboBox.h"
#include "desktop/CQdEdit.h"
#include "desktop/CRcloneBrowser.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "tests/TestSupport.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// Builds the options page over a scratch rclone configuration that defines one remote, "here", of
// type local, creates two folders under the target folder, and sets combo box 1170 to
// COutputView::kTargetRclone. Members are built in declaration order, so the scratch folder and
// the RCLONE_CONFIG entry exist before the document and page are made. Page is declared last, so
// it is destroyed first, before the document it views. Each test builds its own Fixture.
struct Fixture {
  Fixture() {
    stowline::testing::WriteFile(scratch / "rclone.conf", "[here]\ntype = local\n");
    std::filesystem::create_directories(Target() + "/old backups");
    std::filesystem::create_directories(Target() + "/Sicherung \xC3\xA9t\xC3\xA9; 'x'");
    doc = std::make_unique<CStowlineDoc>(home.AppFolderStd(), false);
    doc->SetFrame(&frame);
    page = std::make_unique<COutputView>(doc.get());
    doc->AddView(page.get());
    page->OnInitialUpdate();
    Control<CQdComboBox>(1170)->setCurrentIndex(COutputView::kTargetRclone);
  }
  // Looks a control up by its id on the page and stops the whole run with qFatal when it is
  // absent, so a wrong id fails loudly instead of dereferencing null later.
  template <class T = QWidget>
  T* Control(int id) const {
    T* control = FindControl<T>(page.get(), id);
    if (control == nullptr) qFatal("control %d missing", id);
    return control;
  }
  std::string Target() const { return scratch / "target"; }
  // A location on the "here" remote: the remote name from rclone.conf, a colon, then the absolute
  // scratch path, which the local backend reads as a plain folder.
  QString Location() const { return QStringLiteral("here:") + QString::fromStdString(Target()); }

  stowline::testing::ScratchDir scratch{"stowline-rclone-page"};
  stowline::testing::ScopedEnv config{"RCLONE_CONFIG", scratch / "rclone.conf"};
  ScratchHome home;
  ScriptedPrompts prompts;
  RecordingFrame frame;
  std::unique_ptr<CStowlineDoc> doc;
  std::unique_ptr<COutputView> page;
};

// Row texts in list order, so a QCOMPARE on the result also checks the order.
QStringList Entries(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts.append(list->item(i)->text());
  return texts;
}

}  // namespace

class RcloneTargetPageTest : public QObject {
  Q_OBJECT
 private slots:
  void rcloneTargetHasNoAccount() {
    // Every test needs the rclone binary at this fixed path and is skipped, not failed, without
    // it.
    if (!std::filesystem::exists("/usr/bin/rclone")) QSKIP("rclone is not installed");
    Fixture f;
    for (int id : {1171, 1168, 1172, 1167}) QVERIFY(!f.Control(id)->isEnabled());
    QVERIFY(f.Control(1107)->isEnabled());
    QVERIFY(f.Control(1175)->isEnabled());
  }

  void browseGoesFromRemotesToFolders() {
    if (!std::filesystem::exists("/usr/bin/rclone")) QSKIP("rclone is not installed");
    Fixture f;
    QStringList remotes, folders;
    // Records the starting list, then opens the remote and goes back up; rejecting leaves the
    // page's fields as they were.
    f.prompts.AnswerDialog([&](QDialog& dialog) {
      auto* browser = qobject_cast<CRcloneBrowser*>(&dialog);
      if (browser == nullptr) return int(QDialog::Rejected);
      remotes = Entries(browser->List());
      browser->Open(QStringLiteral("here:"));
      browser->Open(QStringLiteral(".."));
      if (!Entries(browser->List()).contains(QStringLiteral("here:"))) return int(QDialog::Rejected);
      return int(QDialog::Rejected);
    });
    QTest::mouseClick(f.Control<QPushButton>(1107), Qt::LeftButton);
    // With no location typed, the browser starts at the list of remotes, and rclone.conf defines
    // only one.
    QCOMPARE(remotes, QStringList{QStringLiteral("here:")});

    f.Control<CQdEdit>(1105)->setText(f.Location());
    f.prompts.AnswerDialog([&](QDialog& dialog) {
      auto* browser = qobject_cast<CRcloneBrowser*>(&dialog);
      if (browser == nullptr) return int(QDialog::Rejected);
      folders = Entries(browser->List());
      browser->Open(QStringLiteral("old backups"));
      // Accepting after opening a subfolder writes the opened path back into edit 1105.
      browser->accept();
      return browser->result();
    });
    QTest::mouseClick(f.Control<QPushButton>(1107), Qt::LeftButton);
    // The expected order puts ".." first, then the capitalized name before the lowercase one; the
    // name with non-ASCII bytes, a semicolon and quotes must come through intact.
    QCOMPARE(folders, (QStringList{QStringLiteral(".."), QStringLiteral("Sicherung \u00E9t\u00E9; 'x'"),
                                   QStringLiteral("old backups")}));
    QCOMPARE(f.Control<CQdEdit>(1105)->text(), f.Location() + QStringLiteral("/old backups"));
  }

  void testListsAndWrites() {
    if (!std::filesystem::exists("/usr/bin/rclone")) QSKIP("rclone is not installed");
    Fixture f;
    f.Control<CQdEdit>(1105)->setText(f.Location() + QStringLiteral("/Sicherung \u00E9t\u00E9; 'x'"));
    // A reachable folder passes with no prompt and is still empty afterwards.
    QVERIFY(f.page->TestTarget(false));
    QVERIFY(f.prompts.asked.isEmpty());
    QVERIFY(std::filesystem::is_empty(f.Target() + "/Sicherung \xC3\xA9t\xC3\xA9; 'x'"));

    // A remote absent from rclone.conf fails with exactly one prompt, and that prompt names the
    // cause.
    f.Control<CQdEdit>(1105)->setText(QStringLiteral("nosuch:backups"));
    QVERIFY(!f.page->TestTarget(false));
    QCOMPARE(f.prompts.asked.size(), 1);
    QVERIFY2(f.prompts.asked[0].contains(QStringLiteral("The rclone remote is not configured")),
             qPrintable(f.prompts.asked[0]));
  }
};

QTEST_MAIN(RcloneTargetPageTest)
#include "rclone_target_page_test.moc"
