// The source tree and its page: the mark rules, lazy listing, and the
// selection's round trip through a configuration file.
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <map>
#include <string>

#include "config/ConfigFile.h"
#include "desktop/CQdButton.h"
#include "desktop/CQdDirsTree.h"
#include "desktop/CQdTreeView.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/RemovableDisks.h"
#include "platform/ProfileFile.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// A folder tree under a scratch folder, made from relative "/"-paths.
class ScratchFolders {
 public:
  // Each relative path is made with mkpath inside a fresh temporary folder, parents included, so
  // "a/a1" alone gives both "a" and "a/a1".
  explicit ScratchFolders(const QStringList& folders) {
    for (const QString& f : folders) QDir().mkpath(dir_.path() + "/" + f);
  }
  // Names that are not valid UTF-8 are beyond QDir: remove them by bytes.
  ~ScratchFolders() { std::filesystem::remove_all(std::filesystem::path(Root())); }
  std::string Root() const { return dir_.path().toStdString(); }
  // The empty relative path yields the root itself, which is how callers name the scratch folder.
  // Otherwise the path is joined with one "/", so relative paths are given without a leading
  // slash.
  std::string Path(const std::string& relative) const {
    return relative.empty() ? Root() : Root() + "/" + relative;
  }

 private:
  // The destructor body's remove_all runs before this member is destroyed, so the folder is
  // already gone by the time QTemporaryDir cleans up.
  QTemporaryDir dir_;
};

// A page on a document, as the main window sets it up.
struct TreePage {
  // Members are built in declaration order: the scratch home exists before the document reads its
  // app folder, and the document exists before the page is given it.
  ScratchHome home;
  CStowlineDoc doc{home.AppFolderStd(), false};
  RecordingFrame frame;
  CQdTreeView page{&doc};

  // The page is registered with the document before its initial update. It is sized and shown so
  // that item rectangles and viewport clicks have real geometry.
  TreePage() {
    doc.SetFrame(&frame);
    doc.AddView(&page);
    page.OnInitialUpdate();
    page.resize(400, 600);
    page.show();
  }
  CQdDirsTree* Tree() { return page.Tree(); }
  // markRules sets this box before any click, because the mark a click gives depends on it.
  CQdButton* WithSubfolders() {
    return FindControl<CQdButton>(&page, CQdTreeView::kWithSubfoldersId);
  }
};

// "name=mark" for each relative path, "" naming the scratch folder itself.
QString Marks(CQdDirsTree* tree, const ScratchFolders& folders, const QStringList& names) {
  QStringList out;
  for (const QString& name : names) {
    // A path the tree has not listed has no item and is reported with mark 0.
    QTreeWidgetItem* item = tree->FindItem(folders.Path(name.toStdString()));
    // The label is "S" for the scratch folder and the last path section otherwise. "a/a1" gives
    // "a1", so a result reads like "S=4 a=2 a1=2 a2=2 b=1".
    out.append(QStringLiteral("%1=%2")
                   .arg(name.isEmpty() ? QStringLiteral("S") : name.section('/', -1))
                   .arg(item == nullptr ? 0 : CQdDirsTree::Mark(item)));
  }
  return out.join(' ');
}

// The selection map with paths relative to the scratch folder.
QString Selection(CQdDirsTree* tree, const ScratchFolders& folders) {
  QStringList out;
  // Entries come in the selection's own order, and values are the stored strings.
  for (const auto& [path, value] : tree->GetSelection()) {
    QString rel = QString::fromStdString(path);
    // Removes the root and its following "/". For the scratch folder itself, the path equals the
    // root and is one character shorter than the count removed. It therefore becomes empty and
    // prints as "=2", which is why markRules turns ".=" into "=".
    rel.remove(0, int(folders.Root().size()) + 1);
    out.append(rel + "=" + QString::fromStdString(value));
  }
  return out.join(' ');
}

void ClickMark(CQdDirsTree* tree, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers) {
  // Scrolling first puts the mark rectangle inside the viewport, so the click lands on the mark
  // and not the text.
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->MarkRect(item).center());
}

}  // namespace

class DirsTreeTest : public QObject {
  Q_OBJECT
 private slots:
  // The tree opens on the user's own files, with "/" still the root above.
  void treeOpensOnTheHomeFolder() {
    ScratchFolders folders({"home/ann/Documents/Letters", "home/ann/Music", "home/bob"});
    // HOME points at the scratch "home/ann" only while the page is built. It is put back right
    // after, so the tree must take its starting folder at construction.
    const QByteArray oldHome = qgetenv("HOME");
    const QString ann = QString::fromStdString(folders.Path("home/ann"));
    qputenv("HOME", ann.toUtf8());
    TreePage tree;
    qputenv("HOME", oldHome);
    QTreeWidgetItem* current = tree.Tree()->currentItem();
    QVERIFY(current != nullptr);
    QCOMPARE(CQdDirsTree::ItemPath(current), ann.toStdString());
    QVERIFY(current->isExpanded());
    // Opening the home folder lists both its children, Documents and Music, but not bob's folder
    // beside it.
    QCOMPARE(current->childCount(), 2);
    QCOMPARE(tree.Tree()->topLevelItemCount(), 1);
    QCOMPARE(CQdDirsTree::ItemPath(tree.Tree()->topLevelItem(0)), std::string("/"));
    // Scrolled into view once the tree is on screen.
    QTRY_VERIFY(tree.Tree()->viewport()->rect().intersects(tree.Tree()->visualItemRect(current)));
    QVERIFY(tree.Tree()->visualItemRect(current).isValid());
    // Nothing is marked by opening it.
    QVERIFY(tree.Tree()->GetSelection().empty());
  }

  void removableDisksAreTheDesktopsMounts() {
    MountPoints mounts;
    // Only the local mounts under /media and /run/media are expected, sorted by name: "Backup"
    // before "USB STICK". /boot, /home, /mnt/data and the remote /media/ann/nfs are left out, and
    // no mounts give an empty list.
    mounts.local = {"/boot", "/home", "/media/ann/USB STICK", "/media/ann/Backup", "/mnt/data",
                    "/run/media/ann/Card"};
    mounts.remote = {"/media/ann/nfs"};
    QCOMPARE(RemovableDisks::From(mounts),
             (QStringList{"/media/ann/Backup", "/media/ann/USB STICK", "/run/media/ann/Card"}));
    QCOMPARE(RemovableDisks::From(MountPoints()), QStringList());
  }

  void markRules_data();
  void markRules();
  void clickBesideMarkOnlySelects();
  void lazyListing();
  void expandingMarkedFolderMarksNewChildren();
  void selectionRoundTrip();
  void emptySelectionIsRefused();
  void resetAndClear();
  void wizardSuggestsShortestPathName();
};

void DirsTreeTest::markRules_data() {
  QTest::addColumn<bool>("withSubfolders");
  // Each action: "a" click, "+a" Shift+click, "^a" Ctrl+click, "*a" double
  // click, "#a" Space on the current item (with "#+a", "#^a"); "." is the
  // scratch folder itself.
  QTest::addColumn<QStringList>("actions");
  // In the expected selection, 3 records a folder taken with its subfolders and 2 a folder taken
  // alone, as the first two rows show. The scratch folder shows 4 in every row where something
  // below it stays marked.
  QTest::addColumn<QString>("marks");  // S a a1 a2 b
  QTest::addColumn<QString>("selection");

  QTest::newRow("with subfolders") << true << QStringList{"a"} << "S=4 a=2 a1=2 a2=2 b=1"
                                   << "a=3";
  QTest::newRow("without: folder with subfolders is partial")
      << false << QStringList{"a"} << "S=4 a=3 a1=1 a2=1 b=1"
      << "a=2";
  QTest::newRow("without: all children whole gives whole")
      << false << QStringList{"a/a1", "a/a2", "a"} << "S=4 a=2 a1=2 a2=2 b=1"
      << "a=3";
  // The second click on "a", which holds the whole child "a1", leaves "a" at 4. The selection then
  // names only "a/a1".
  QTest::newRow("without: partial with a whole child gives below")
      << false << QStringList{"a", "a/a1", "a"} << "S=4 a=4 a1=2 a2=1 b=1"
      << "a/a1=3";
  // Shift+click on the partial "a" clears it and everything below, so the selection ends empty.
  QTest::newRow("with: partial with a whole child clears everything")
      << false << QStringList{"a", "a/a1", "+a"} << "S=1 a=1 a1=1 a2=1 b=1"
      << "";
  QTest::newRow("Shift selects with subfolders when the box is clear")
      << false << QStringList{"+a"} << "S=4 a=2 a1=2 a2=2 b=1"
      << "a=3";
  QTest::newRow("Ctrl selects without subfolders when the box is set")
      << true << QStringList{"^a"} << "S=4 a=3 a1=1 a2=1 b=1"
      << "a=2";
  // Taking the scratch folder whole and then clicking "a/a1" splits the selection. The scratch
  // folder and "a" are recorded alone (2), and their other children whole (3).
  QTest::newRow("unmarking below a whole folder makes the way up partial")
      << true << QStringList{".", "a/a1"} << "S=3 a=3 a1=1 a2=2 b=2"
      << ".=2 a=2 a/a2=3 b=3";
  QTest::newRow("last whole child cleared clears the folders above")
      << true << QStringList{"a/a1", "a/a1"} << "S=1 a=1 a1=1 a2=1 b=1"
      << "";
  // The press and release toggle the mark once and the double-click event toggles it back, so
  // nothing stays marked.
  QTest::newRow("a double click toggles twice")
      << true << QStringList{"*a"} << "S=1 a=1 a1=1 a2=1 b=1"
      << "";
  QTest::newRow("a click and a double click")
      << true << QStringList{"a", "*a"} << "S=4 a=2 a1=2 a2=2 b=1"
      << "a=3";
  QTest::newRow("Space toggles the current item")
      << true << QStringList{"#a"} << "S=4 a=2 a1=2 a2=2 b=1"
      << "a=3";
  QTest::newRow("Space twice clears") << true << QStringList{"#a", "#a"} << "S=1 a=1 a1=1 a2=1 b=1"
                                      << "";
  QTest::newRow("Ctrl+Space") << true << QStringList{"#^a"} << "S=4 a=3 a1=1 a2=1 b=1"
                              << "a=2";
  // With the box clear, Shift+Space still takes "b" with its subfolders, as Shift+click does.
  QTest::newRow("Shift+Space") << false << QStringList{"#+b"} << "S=4 a=1 a1=1 a2=1 b=2"
                               << "b=3";
}

void DirsTreeTest::markRules() {
  QFETCH(bool, withSubfolders);
  QFETCH(QStringList, actions);
  QFETCH(QString, marks);
  QFETCH(QString, selection);

  ScratchFolders folders({"a/a1", "a/a2", "b"});
  TreePage page;
  page.WithSubfolders()->setChecked(withSubfolders);
  CQdDirsTree* tree = page.Tree();
  // Lists "a" so that FindItem can reach "a/a1" and "a/a2".
  QVERIFY(tree->ExpandPath(folders.Path("a")) != nullptr);
  // Cleared after setup so the final IsModified check sees only the actions. Rows whose marks end
  // all clear still expect the document modified.
  page.doc.SetModifiedFlag(false);

  for (QString action : actions) {
    // Prefixes are read in a fixed order: "#" or "*" first, then "+" or "^". "#^a" is parsed, but
    // "^#a" would not be.
    const bool space = action.startsWith('#');
    const bool twice = action.startsWith('*');
    if (space || twice) action.remove(0, 1);
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (action.startsWith('+')) modifiers = Qt::ShiftModifier;
    if (action.startsWith('^')) modifiers = Qt::ControlModifier;
    if (modifiers != Qt::NoModifier) action.remove(0, 1);
    // "." stands for the scratch folder, whose relative path is empty.
    QTreeWidgetItem* item = tree->FindItem(folders.Path(action == "." ? "" : action.toStdString()));
    QVERIFY2(item != nullptr, qPrintable(action));
    if (space) {
      tree->setCurrentItem(item);
      tree->setFocus();
      QTest::keyClick(tree, Qt::Key_Space, modifiers);
    } else if (twice) {
      // A double click: press and release, then the double-click event.
      tree->scrollToItem(item);
      const QPoint mark = tree->MarkRect(item).center();
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, mark);
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, modifiers, mark);
    } else {
      ClickMark(tree, item, modifiers);
    }
  }
  QCOMPARE(Marks(tree, folders, {"", "a", "a/a1", "a/a2", "b"}), marks);
  // The scratch folder itself has the empty relative path.
  QCOMPARE(Selection(tree, folders), QString(selection).replace(".=", "="));
  QVERIFY(page.doc.IsModified());
}

void DirsTreeTest::clickBesideMarkOnlySelects() {
  ScratchFolders folders({"a"});
  TreePage page;
  CQdDirsTree* tree = page.Tree();
  QTreeWidgetItem* item = tree->ExpandPath(folders.Path("a"));
  QVERIFY(item != nullptr);
  tree->scrollToItem(item);
  // Twenty pixels right of the row's centre is on the name, away from the mark. The click makes
  // the item current but leaves it clear and the document unmodified.
  QPoint onText = tree->visualItemRect(item).center() + QPoint(20, 0);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, onText);
  QCOMPARE(tree->currentItem(), item);
  QCOMPARE(CQdDirsTree::Mark(item), MarkClear);
  QVERIFY(!page.doc.IsModified());
}

void DirsTreeTest::lazyListing() {
  ScratchFolders folders({"a/a1/deep", "a/a2", "a/a3", "B", "c"});
  TreePage page;
  CQdDirsTree* tree = page.Tree();
  QTreeWidgetItem* scratch = tree->ExpandPath(folders.Root());
  QVERIFY(scratch != nullptr);
  QStringList names;
  for (int i = 0; i < scratch->childCount(); ++i) names << scratch->child(i)->text(0);
  QCOMPARE(names, (QStringList{"a", "B", "c"}));  // letters compared without case

  // One look-ahead folder gives "a" its arrow; nothing deeper is listed.
  QTreeWidgetItem* a = tree->FindItem(folders.Path("a"));
  QCOMPARE(a->childCount(), 1);
  QCOMPARE(a->child(0)->childCount(), 0);
  QCOMPARE(tree->FindItem(folders.Path("B"))->childCount(), 0);

  // Opening "a" lists it whole, each child with its own look-ahead.
  a->setExpanded(true);
  // The three children a1, a2 and a3 are now listed.
  QCOMPARE(a->childCount(), 3);
  // "a1" gets its look-ahead "deep", while "a2", which has no subfolder, gets none.
  QCOMPARE(tree->FindItem(folders.Path("a/a1"))->childCount(), 1);
  QCOMPARE(tree->FindItem(folders.Path("a/a2"))->childCount(), 0);

  // Folders that went away disappear when their parent is opened again.
  QVERIFY(QDir(QString::fromStdString(folders.Path("a/a3"))).removeRecursively());
  QDir().mkpath(QString::fromStdString(folders.Path("a/a0")));
  // Closing and reopening lists "a" again from disk. The removed "a3" is dropped and the new "a0"
  // appears in sorted place.
  a->setExpanded(false);
  a->setExpanded(true);
  names.clear();
  for (int i = 0; i < a->childCount(); ++i) names << a->child(i)->text(0);
  QCOMPARE(names, (QStringList{"a0", "a1", "a2"}));
}

void DirsTreeTest::expandingMarkedFolderMarksNewChildren() {
  ScratchFolders folders({"w/x", "w/y", "w/z", "c/x", "c/y"});
  TreePage page;
  CQdDirsTree* tree = page.Tree();
  QVERIFY(tree->ExpandPath(folders.Root()) != nullptr);
  // "w" is clicked while only its look-ahead is listed. With the box at its default the click
  // takes it with subfolders, as the final "w=3" shows.
  ClickMark(tree, tree->FindItem(folders.Path("w")), Qt::NoModifier);
  QTreeWidgetItem* w = tree->ExpandPath(folders.Path("w"));
  QCOMPARE(w->childCount(), 3);
  // Children listed after the click inherit the whole mark, but the selection still holds the
  // single entry for "w".
  for (int i = 0; i < w->childCount(); ++i) QCOMPARE(CQdDirsTree::Mark(w->child(i)), MarkWhole);
  QTreeWidgetItem* c = tree->ExpandPath(folders.Path("c"));
  for (int i = 0; i < c->childCount(); ++i) QCOMPARE(CQdDirsTree::Mark(c->child(i)), MarkClear);
  QCOMPARE(Selection(tree, folders), QStringLiteral("w=3"));
}

void DirsTreeTest::selectionRoundTrip() {
  const std::string invalid = "bad\xff\xfe";
  // "keep" and "Keep" differ only in case and must stay two folders with separate marks.
  ScratchFolders folders({"Données/sub", QString::fromUtf8("日本語/内"), "gone", "keep", "Keep"});
  // A name that is not valid UTF-8, made through the bytes.
  QVERIFY(std::filesystem::create_directory(std::filesystem::path(folders.Path(invalid))));

  TreePage page;
  CQdDirsTree* tree = page.Tree();
  QVERIFY(tree->ExpandPath(folders.Root()) != nullptr);
  for (const std::string& name :
       {std::string("Données"), invalid, std::string("gone"), std::string("Keep")})
    ClickMark(tree, tree->FindItem(folders.Path(name)), Qt::NoModifier);
  // Ctrl takes "日本語" alone, stored as 2. The other four were taken with subfolders and stored as
  // 3.
  ClickMark(tree, tree->FindItem(folders.Path("日本語")), Qt::ControlModifier);
  // "gone" is removed after it was marked, yet the save below still writes it.
  QVERIFY(QDir().rmdir(QString::fromStdString(folders.Path("gone"))));

  QString path = page.doc.SaveConfiguration("1", "Mine", false);
  QVERIFY(!path.isEmpty());
  std::map<std::string, std::string> stored = ConfigFile::ReadSelection(path.toStdString());
  const std::string invalidShown = "bad\xef\xbf\xbd\xef\xbf\xbd";  // one U+FFFD a byte
  std::map<std::string, std::string> expected = {{folders.Path("Données"), "3"},
                                                 {folders.Path("日本語"), "2"},
                                                 {folders.Path("gone"), "3"},
                                                 {folders.Path("Keep"), "3"},
                                                 {folders.Path(invalidShown), "3"}};
  QVERIFY(stored == expected);

  // Loading marks the folders again, with the real bytes of every name.
  page.doc.NewDocument();
  QVERIFY(tree->GetSelection().empty());
  // Loading drops the folder that no longer exists, maps the shown name back to the real bytes,
  // and marks "Données/sub" whole through its parent. The case twin "keep" stays clear.
  QVERIFY(page.doc.LoadConfiguration("1"));
  expected = {{folders.Path("Données"), "3"},
              {folders.Path("日本語"), "2"},
              {folders.Path("Keep"), "3"},
              {folders.Path(invalid), "3"}};
  QVERIFY(tree->GetSelection() == expected);
  QCOMPARE(CQdDirsTree::Mark(tree->FindItem(folders.Path("keep"))), MarkClear);
  QCOMPARE(CQdDirsTree::Mark(tree->FindItem(folders.Path("Données/sub"))), MarkWhole);
  QVERIFY(!page.doc.IsModified());

  // The vanished folder is gone from the file after the next save.
  ClickMark(tree, tree->FindItem(folders.Path("keep")), Qt::NoModifier);
  QVERIFY(!page.doc.SaveConfiguration("1", "Mine", false).isEmpty());
  stored = ConfigFile::ReadSelection(path.toStdString());
  QCOMPARE(stored.count(folders.Path("gone")), size_t(0));
  QCOMPARE(stored.count(folders.Path("keep")), size_t(1));
  QCOMPARE(stored.count(folders.Path("Keep")), size_t(1));
}

void DirsTreeTest::emptySelectionIsRefused() {
  TreePage page;
  ScriptedPrompts prompts;
  // With nothing marked, the save returns an empty path, asks exactly once and clears saveAllowed.
  QVERIFY(page.doc.SaveConfiguration("1", "Mine", false).isEmpty());
  QCOMPARE(prompts.asked, QStringList{"Please select at least one directory."});
  QVERIFY(!page.doc.saveAllowed);

  // In the wizard only the source step checks.
  CStowlineDoc wizard(page.home.AppFolderStd(), true);
  CQdTreeView wizardPage(&wizard);
  wizard.AddView(&wizardPage);
  wizardPage.OnInitialUpdate();
  prompts.asked.clear();
  // Only two wizard steps are tried: step 9 saves with an empty selection and no prompt, while
  // step 2 refuses with the same message as the classic page.
  wizard.wizardTask = 0;
  wizard.wizardStep = 9;
  QVERIFY(!wizard.SaveConfiguration("~temporary~", "", true).isEmpty());
  QVERIFY(prompts.asked.isEmpty());
  wizard.wizardStep = 2;
  QVERIFY(wizard.SaveConfiguration("~temporary~", "", true).isEmpty());
  QCOMPARE(prompts.asked, QStringList{"Please select at least one directory."});
}

void DirsTreeTest::resetAndClear() {
  ScratchFolders folders({"a/a1", "b"});
  TreePage page;
  CQdDirsTree* tree = page.Tree();
  QCOMPARE(tree->topLevelItemCount(), 1);
  QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("/"));
  QCOMPARE(CQdDirsTree::ItemPath(tree->topLevelItem(0)), std::string("/"));
  QVERIFY(tree->ExpandPath(folders.Root()) != nullptr);
  ClickMark(tree, tree->FindItem(folders.Path("a")), Qt::NoModifier);
  QVERIFY(!tree->GetSelection().empty());

  page.doc.NewDocument();  // every page back to its defaults: the marks go
  QVERIFY(tree->GetSelection().empty());
  QCOMPARE(CQdDirsTree::Mark(tree->FindItem(folders.Path("a"))), MarkClear);
  QCOMPARE(CQdDirsTree::Mark(tree->topLevelItem(0)), MarkClear);

  ClickMark(tree, tree->FindItem(folders.Path("b")), Qt::NoModifier);
  page.doc.UpdateAllViews(HintResetSelection);
  QVERIFY(tree->GetSelection().empty());
  // The reset rebuilds the tree closed, so the scratch folders below "/" are no longer listed and
  // FindItem finds nothing.
  QVERIFY(tree->FindItem(folders.Path("b")) == nullptr);  // rebuilt, closed
}

void DirsTreeTest::wizardSuggestsShortestPathName() {
  ScratchFolders folders({"Photos/2024", "Photos/2025"});
  TreePage page;
  CQdDirsTree* tree = page.Tree();
  QVERIFY(tree->ExpandPath(folders.Path("Photos")) != nullptr);
  ClickMark(tree, tree->FindItem(folders.Path("Photos/2025")), Qt::NoModifier);
  // The selection holds "Photos" alone and "Photos/2025" whole. The expected suggestion is
  // "Photos", the name of the shorter path, though "2025" is the shorter name.
  ClickMark(tree, tree->FindItem(folders.Path("Photos")), Qt::ControlModifier);

  struct Listener : CSLFormView {
    using CSLFormView::CSLFormView;
    QStringList suggested;
    // Records only name suggestions, ignoring every other hint the document sends.
    void OnUpdate(ViewHint hint, const HintArgument& a) override {
      if (hint == HintSuggestName) suggested << a.text;
    }
  } listener(&page.doc, 1);
  page.doc.AddView(&listener);
  page.doc.wizardTask = 0;
  page.doc.wizardStep = 2;
  page.doc.UpdateAllViews(HintWizardNext);
  QCOMPARE(listener.suggested, QStringList{"Photos"});
  // With task 1 the same step sends no new suggestion, so the count stays at one.
  page.doc.wizardTask = 1;
  page.doc.UpdateAllViews(HintWizardNext);
  QCOMPARE(listener.suggested.size(), 1);

  // At step 2 the source page is shown; at step 9 it is hidden.
  page.doc.UpdateAllViews(HintWizardStep);
  QVERIFY(page.page.isVisible());
  page.doc.wizardStep = 9;
  page.doc.UpdateAllViews(HintWizardStep);
  QVERIFY(!page.page.isVisible());
}

QTEST_MAIN(DirsTreeTest)
#include "dirs_tree_test.moc"
