/*
 * Shows the file system as a folder tree that is listed lazily, in which each folder carries a
 * selection mark (clear, whole, partial or below) stored in its kMarkRole data. A folder is listed
 * fully through CQnwFileFind when it is expanded, and each of its children is probed for a single
 * subfolder so that it can show an expander. A click on the drawn mark, or Space, goes through
 * ClickMark to ApplyClick, which sets the item and optionally its subtree, walks up adjusting the
 * parents, and rebuilds selection_, a map from path to "3" (whole) or "2" (partial). LoadSelection
 * replays such a map after Reset, which builds the root and reads the mount data that the icons
 * depend on.
 */
#include "desktop/CQdDirsTree.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fsenum/CQnwFileFind.h"
#include "platform/FileUtil.h"
#include "platform/MountTable.h"
#include "platform/Utf.h"

namespace stowline {
namespace {

constexpr int kMarkSize = 16;
constexpr int kMarkMargin = 2;

// Where an item's mark is drawn and clicked: the start of its cell.
QRect MarkArea(const QRect& cell) {
  // Example: for a cell 20 pixels high with its top at 40, the mark is a 16 by 16 square at left+2
  // and top 42, centred vertically.
  return QRect(cell.left() + kMarkMargin, cell.top() + (cell.height() - kMarkSize) / 2, kMarkSize,
               kMarkSize);
}

// Names are kept as raw bytes; only the text shown to the user is converted from UTF-8.
QString Display(const std::string& bytes) { return QString::fromStdU16String(Utf8ToUtf16(bytes)); }

std::string NameOf(const QTreeWidgetItem* item) {
  // kNameRole holds the exact bytes from the file system, so paths can be rebuilt even when a name
  // is not valid UTF-8.
  return item->data(0, CQdDirsTree::kNameRole).toByteArray().toStdString();
}

std::string ChildPath(const std::string& parent, const std::string& name) {
  // Avoids a double slash under the root: "/" and "home" give "/home", while "/home" and "a" give
  // "/home/a".
  return parent == "/" ? "/" + name : parent + "/" + name;
}

QString MarkDescription(TreeMark mark) {
  switch (mark) {
    case MarkWhole:
      return QCoreApplication::translate("stowline::CQdDirsTree", "selected with subfolders");
    case MarkPartial:
      return QCoreApplication::translate("stowline::CQdDirsTree", "selected, some subfolders");
    case MarkBelow:
      return QCoreApplication::translate("stowline::CQdDirsTree", "subfolders selected");
    default:
      return QCoreApplication::translate("stowline::CQdDirsTree", "not selected");
  }
}

// A folder item; assistive technologies read its mark as its description.
class FolderItem : public QTreeWidgetItem {
 public:
  QVariant data(int column, int role) const override {
    // Only the description role is derived from the mark; every other role returns the stored
    // data.
    if (role == Qt::AccessibleDescriptionRole)
      return MarkDescription(
          static_cast<TreeMark>(QTreeWidgetItem::data(column, CQdDirsTree::kMarkRole).toInt()));
    return QTreeWidgetItem::data(column, role);
  }
};

void SetMark(QTreeWidgetItem* item, TreeMark mark) {
  if (CQdDirsTree::Mark(item) != mark)
    item->setData(0, CQdDirsTree::kMarkRole, static_cast<int>(mark));
}

void SetMarkBelow(QTreeWidgetItem* item, TreeMark mark) {
  // Recursive over the loaded subtree only; folders without items get their mark when expanded,
  // because OnItemExpanded copies a Whole or Clear mark down.
  for (int i = 0; i < item->childCount(); ++i) {
    SetMark(item->child(i), mark);
    SetMarkBelow(item->child(i), mark);
  }
}

bool AllChildren(const QTreeWidgetItem* item, TreeMark mark) {
  // An item with no children gives true for any mark, so a leaf folder always counts as having all
  // its children in that mark.
  for (int i = 0; i < item->childCount(); ++i)
    if (CQdDirsTree::Mark(item->child(i)) != mark) return false;
  return true;
}

// Names sorted as the tree shows them: ASCII letters folded, then by bytes.
bool NameLess(const std::string& a, const std::string& b) {
  // Example: "abc" against "ABD" folds a/A and b/B as equal, then c < d, so the result is true;
  // "ab" sorts before "abc"; "A" against "a" ties on the folded letters and falls to the byte
  // order, so "A" comes first.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = AsciiLower(static_cast<unsigned char>(a[i]));
    char16_t y = AsciiLower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// The mount table's path field escapes blanks, tabs, line feeds and "\" in octal.
// Draws a mark into `area` (kMarkSize square): an empty box, a check on
// white, a check on grey, or a small square for "something below is
// selected". Drawn as lines, so it stays sharp at any scale.
void DrawMark(QPainter* p, const QRectF& area, int mark) {
  // Values outside the four marks draw nothing, not even the box.
  if (mark < MarkClear || mark > MarkBelow) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->translate(area.topLeft());
  // Inset by 1.5 so the 1-pixel pen lies on pixel centres inside the 16-pixel square (from 1.5 to
  // 14.5).
  const QRectF box(1.5, 1.5, kMarkSize - 3, kMarkSize - 3);
  p->setPen(QPen(QColor(96, 96, 96), 1));
  p->setBrush(mark == MarkPartial ? QColor(192, 192, 192) : QColor(Qt::white));
  p->drawRect(box);
  if (mark == MarkWhole || mark == MarkPartial) {
    QPainterPath check;
    // Coordinates are local to the mark square, because the painter was translated to its top left
    // corner.
    check.moveTo(4, 8);
    check.lineTo(7, 11);
    check.lineTo(12, 4.5);
    p->setPen(QPen(mark == MarkWhole ? QColor(Qt::black) : QColor(64, 64, 64), 2, Qt::SolidLine,
                   Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    p->drawPath(check);
  } else if (mark == MarkBelow) {
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(64, 64, 64));
    p->drawRect(QRectF(6, 6, 4, 4));
  }
  p->restore();
}

// Draws the marks and leaves room for them before the item's icon.
class MarkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The mark is painted outside the style's drawing, and the icon and text are painted in the
    // cell moved past it. Example: for a cell at left 0, the mark covers 2 to 17 and the rest
    // starts at 20.
    const QRect markRect = MarkArea(option.rect);
    DrawMark(painter, markRect, index.data(CQdDirsTree::kMarkRole).toInt());
    QStyleOptionViewItem rest = option;
    rest.rect.setLeft(markRect.right() + 1 + kMarkMargin);
    QStyledItemDelegate::paint(painter, rest, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Width grows by 16 + 2×2 = 20, matching the shift in paint; the height is at least 18 so the
    // mark fits.
    return QSize(size.width() + kMarkSize + 2 * kMarkMargin,
                 std::max(size.height(), kMarkSize + 2));
  }
};

// Shows the wait cursor while a folder is listed.
class WaitCursor {
 public:
  // The cursor is restored by the destructor, so every exit from the listing scope puts it back.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

CQdDirsTree::CQdDirsTree(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  header()->hide();
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setExpandsOnDoubleClick(true);
  setItemDelegate(new MarkDelegate(this));
  // Listing happens on expansion; items hold no children until a Refresh runs for them.
  connect(this, &QTreeWidget::itemExpanded, this, &CQdDirsTree::OnItemExpanded);
}

TreeMark CQdDirsTree::Mark(const QTreeWidgetItem* item) {
  return static_cast<TreeMark>(item->data(0, kMarkRole).toInt());
}

std::string CQdDirsTree::ItemPath(const QTreeWidgetItem* item) {
  std::vector<std::string> names;
  // The top-level item "/" contributes no name. Example: root, then home, then ann gives
  // "/home/ann"; the root alone gives "/".
  for (const QTreeWidgetItem* i = item; i->parent() != nullptr; i = i->parent())
    names.push_back(NameOf(i));
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += "/" + *it;
  return path.empty() ? "/" : path;
}

QRect CQdDirsTree::MarkRect(const QTreeWidgetItem* item) const {
  return MarkArea(visualItemRect(item));
}

// mounts_ holds local and remote mount paths, which NewItem matches exactly against each item's
// path to pick its icon.
void CQdDirsTree::LoadMountPoints() { mounts_ = ReadMountPoints(); }

QTreeWidgetItem* CQdDirsTree::NewItem(const std::string& name, const std::string& path,
                                      TreeMark mark) const {
  auto* item = new FolderItem;
  item->setText(0, Display(name));
  item->setData(0, kNameRole, QByteArray::fromStdString(name));
  item->setData(0, kMarkRole, static_cast<int>(mark));
  // Remote mounts are checked first, then local ones; anything else gets the plain folder icon.
  if (mounts_.remote.count(path) != 0)
    item->setIcon(0, remoteIcon_);
  else if (mounts_.local.count(path) != 0)
    item->setIcon(0, driveIcon_);
  else
    item->setIcon(0, folderIcon_);
  return item;
}

void CQdDirsTree::Reset() {
  // Updates are switched off during the rebuild and then restored to their earlier state, not
  // simply switched back on.
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  clear();
  QStyle* s = style();
  folderIcon_ = QIcon::fromTheme(QStringLiteral("folder"), s->standardIcon(QStyle::SP_DirIcon));
  driveIcon_ =
      QIcon::fromTheme(QStringLiteral("drive-harddisk"), s->standardIcon(QStyle::SP_DriveHDIcon));
  remoteIcon_ =
      QIcon::fromTheme(QStringLiteral("folder-remote"), s->standardIcon(QStyle::SP_DriveNetIcon));
  computerIcon_ =
      QIcon::fromTheme(QStringLiteral("computer"), s->standardIcon(QStyle::SP_ComputerIcon));
  // Mount points are read again on each reset, and this must come before NewItem creates the root.
  LoadMountPoints();

  QTreeWidgetItem* root = NewItem("/", "/", MarkClear);
  root->setIcon(0, computerIcon_);
  addTopLevelItem(root);
  // A non-full Refresh of an empty item stops after the first folder, which is enough for an
  // expander; the full listing comes when the root is expanded.
  Refresh(root, "/", false);
  root->setExpanded(true);
  // Every item is new and clear, so the old selection no longer applies.
  selection_.clear();
  // A backup usually starts with the user's own files: the home folder is
  // open and chosen, "/" stays the root above it.
  QTreeWidgetItem* home = ExpandPath(QFile::encodeName(QDir::homePath()).toStdString());
  // If the home folder cannot be reached through the tree, the root becomes the current item.
  setCurrentItem(home != nullptr ? home : root);
  setUpdatesEnabled(updates);
  // Scrolling waits until the tree is shown and laid out; showEvent checks this flag.
  scrollPending_ = true;
  if (isVisible()) ScrollToCurrent();
}

void CQdDirsTree::ScrollToCurrent() {
  scrollPending_ = false;
  if (currentItem() != nullptr) scrollToItem(currentItem(), QAbstractItemView::PositionAtCenter);
}

void CQdDirsTree::showEvent(QShowEvent* event) {
  QTreeWidget::showEvent(event);
  // Before the tree has its size there is nothing to scroll.
  if (scrollPending_) QTimer::singleShot(0, this, [this] { ScrollToCurrent(); });
}

void CQdDirsTree::Refresh(QTreeWidgetItem* item, const std::string& path, bool full) {
  // An empty folder refreshed without full is only probed for whether it has any subfolder, so the
  // listing stops after one.
  const bool firstOnly = item->childCount() == 0 && !full;
  // Existing children are indexed by name, so a new listing keeps the items, marks and subtrees of
  // folders that are still there.
  std::unordered_map<std::string, QTreeWidgetItem*> existing;
  for (int i = 0; i < item->childCount(); ++i)
    existing.emplace(NameOf(item->child(i)), item->child(i));

  std::unordered_set<std::string> seen;
  std::vector<std::string> added;
  CQnwFileFind find;
  // FindNextFile moves to an entry, and its result tells whether another one follows; so the entry
  // it lands on is handled even when it returns false.
  bool more = find.FindFile(path == "/" ? "/*.*" : path + "/*.*");
  while (more) {
    more = find.FindNextFile();
    if (!find.IsDirectory() || find.IsDots()) continue;
    std::string name = find.GetFileName();
    // With no earlier children, nothing can be removed, so seen is not filled.
    if (existing.empty()) {
      added.push_back(std::move(name));
    } else {
      if (existing.count(name) == 0) added.push_back(name);
      seen.insert(std::move(name));
    }
    if (firstOnly) break;
  }
  find.Close();

  for (auto& [name, child] : existing)
    if (seen.count(name) == 0) delete child;
  if (added.empty()) return;
  // New folders under a fully selected one are selected too.
  const TreeMark mark = Mark(item) == MarkWhole ? MarkWhole : MarkClear;
  if (existing.empty()) {
    // Nothing listed before: sort the names, then add every item at once.
    std::sort(added.begin(), added.end(), NameLess);
    QList<QTreeWidgetItem*> children;
    children.reserve(qsizetype(added.size()));
    for (const std::string& name : added)
      children.append(NewItem(name, ChildPath(path, name), mark));
    item->addChildren(children);
    return;
  }

  // New names can fall anywhere, so all the children are taken out, merged with the new items,
  // sorted with NameLess and put back. Example: existing "b" and "d" with new "c" gives b, c, d.
  QList<QTreeWidgetItem*> children = item->takeChildren();
  for (const std::string& name : added) children.append(NewItem(name, ChildPath(path, name), mark));
  std::vector<std::pair<std::string, QTreeWidgetItem*>> order;
  order.reserve(children.size());
  for (QTreeWidgetItem* child : children) order.emplace_back(NameOf(child), child);
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return NameLess(a.first, b.first); });
  children.clear();
  for (auto& entry : order) children.append(entry.second);
  item->addChildren(children);
}

void CQdDirsTree::OnItemExpanded(QTreeWidgetItem* item) {
  WaitCursor wait;
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  const std::string path = ItemPath(item);
  // The expanded folder is listed fully; each child is then only probed, so it shows an expander
  // but stays unlisted until it is expanded itself.
  Refresh(item, path, true);
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    Refresh(child, ChildPath(path, NameOf(child)), false);
  }
  const TreeMark mark = Mark(item);
  // Whole and Clear pass down to every child, including existing ones; Partial and Below leave the
  // children alone, because those marks depend on which children are chosen.
  if (mark == MarkWhole || mark == MarkClear)
    for (int i = 0; i < item->childCount(); ++i) SetMark(item->child(i), mark);
  // kListedRole tells ExpandPath that this folder was listed fully.
  item->setData(0, kListedRole, true);
  setUpdatesEnabled(updates);
}

void CQdDirsTree::ClickMark(QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers) {
  if (item == nullptr) return;
  // With withSubfolders_ on, a plain click covers the subtree and Ctrl covers the item alone;
  // Shift always covers the subtree, even with Ctrl or with the setting off.
  const bool withSubfolders =
      (withSubfolders_ && !(modifiers & Qt::ControlModifier)) || (modifiers & Qt::ShiftModifier);
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  ApplyClick(item, withSubfolders);
  setUpdatesEnabled(updates);
  // Emitted once per click, after ApplyClick has rebuilt selection_.
  emit marksChanged();
}

void CQdDirsTree::ApplyClick(QTreeWidgetItem* item, bool withSubfolders) {
  const TreeMark old = Mark(item);
  TreeMark mark;
  // A Whole or Partial item becomes Clear, or Below when it alone is cleared while some child is
  // not clear. A Clear or Below item becomes Whole, or Partial when it alone is chosen and not
  // every child is Whole. Example: a clear folder with three clear children, clicked alone,
  // becomes Partial; with subfolders it becomes Whole, and so does everything below it.
  if (old == MarkWhole || old == MarkPartial)
    mark = !withSubfolders && !AllChildren(item, MarkClear) ? MarkBelow : MarkClear;
  else
    mark = !withSubfolders && !AllChildren(item, MarkWhole) ? MarkPartial : MarkWhole;
  SetMark(item, mark);
  if (withSubfolders) SetMarkBelow(item, mark);

  // Walks up to the root, adjusting each parent from its child. A Clear child turns a Whole parent
  // Partial, and a Below parent Clear once all its children are clear. A Whole child turns a Clear
  // parent Below, and a Partial parent Whole once all its children are Whole. A Partial or Below
  // child turns a Clear parent Below and a Whole parent Partial.
  for (QTreeWidgetItem* child = item; child->parent() != nullptr; child = child->parent()) {
    QTreeWidgetItem* parent = child->parent();
    const TreeMark c = Mark(child);
    const TreeMark p = Mark(parent);
    if (c == MarkClear) {
      if (p == MarkWhole)
        SetMark(parent, MarkPartial);
      else if (p == MarkBelow && AllChildren(parent, MarkClear))
        SetMark(parent, MarkClear);
    } else if (c == MarkWhole) {
      if (p == MarkClear)
        SetMark(parent, MarkBelow);
      else if (p == MarkPartial && AllChildren(parent, MarkWhole))
        SetMark(parent, MarkWhole);
    } else {
      if (p == MarkClear)
        SetMark(parent, MarkBelow);
      else if (p == MarkWhole)
        SetMark(parent, MarkPartial);
    }
  }
  // The selection map is rebuilt from the whole tree after each click.
  RebuildSelection();
}

void CQdDirsTree::RebuildSelection() {
  selection_.clear();
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* root = topLevelItem(i);
    // ItemPath gives "/" for the root, so every key in the map is absolute.
    CollectSelection(root, ItemPath(root));
  }
}

void CQdDirsTree::CollectSelection(const QTreeWidgetItem* item, const std::string& path) {
  switch (Mark(item)) {
    case MarkWhole:
      // Whole stores "3" and stops, since it covers everything below. Partial stores "2" and
      // descends, Below descends without an entry, and Clear stops. Example: /home Partial with
      // /home/a Whole gives {"/home": "2", "/home/a": "3"}.
      selection_[path] = "3";
      return;
    case MarkPartial:
      selection_[path] = "2";
      break;
    case MarkBelow:
      break;
    default:
      return;
  }
  for (int i = 0; i < item->childCount(); ++i) {
    const QTreeWidgetItem* child = item->child(i);
    CollectSelection(child, ChildPath(path, NameOf(child)));
  }
}

void CQdDirsTree::ClearMarks() {
  // Clicking every selected item with subfolders leaves every item clear.
  for (int i = 0; i < topLevelItemCount(); ++i) {
    // Marks are set directly, without the walk up through the parents; only loaded items exist to
    // be cleared.
    SetMark(topLevelItem(i), MarkClear);
    SetMarkBelow(topLevelItem(i), MarkClear);
  }
  selection_.clear();
}

QTreeWidgetItem* CQdDirsTree::FindChild(QTreeWidgetItem* parent, const std::string& name) const {
  // Exact bytes first; then the shown text, which is how a name that is not
  // valid UTF-8 comes back from the configuration file; then ignoring case.
  const QString shown = Display(name);
  QTreeWidgetItem* sameText = nullptr;
  QTreeWidgetItem* sameLetters = nullptr;
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* child = parent->child(i);
    if (NameOf(child) == name) return child;
    const QString text = child->text(0);
    if (sameText == nullptr && text == shown) sameText = child;
    if (sameLetters == nullptr && text.compare(shown, Qt::CaseInsensitive) == 0)
      sameLetters = child;
  }
  // Example: looking for "Docs" when only "docs" exists finds it through the case-insensitive
  // match.
  return sameText != nullptr ? sameText : sameLetters;
}

QTreeWidgetItem* CQdDirsTree::ExpandPath(const std::string& path) {
  // Only absolute paths are accepted; the first top-level item stands for "/".
  if (path.empty() || path[0] != '/' || topLevelItemCount() == 0) return nullptr;
  QTreeWidgetItem* item = topLevelItem(0);
  auto open = [this](QTreeWidgetItem* i) {
    if (!i->isExpanded()) i->setExpanded(true);
    // If expanding did not list the folder, for example because it was already expanded, it is
    // listed here, so FindChild sees all of its subfolders.
    if (!i->data(0, kListedRole).toBool()) OnItemExpanded(i);
  };
  size_t pos = 1;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    // Empty segments from repeated or trailing slashes are skipped: "/home//ann/" walks home and
    // then ann.
    if (end > pos) {
      open(item);
      item = FindChild(item, path.substr(pos, end - pos));
      if (item == nullptr) return nullptr;
    }
    pos = end + 1;
  }
  // The target itself is opened as well, so its subfolders are shown.
  open(item);
  return item;
}

QTreeWidgetItem* CQdDirsTree::FindItem(const std::string& path) const {
  if (path.empty() || path[0] != '/' || topLevelItemCount() == 0) return nullptr;
  QTreeWidgetItem* item = topLevelItem(0);
  size_t pos = 1;
  while (item != nullptr && pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    // Walks only the items already loaded and never lists a folder, so it returns nullptr for a
    // folder that has not been loaded yet.
    if (end > pos) item = FindChild(item, path.substr(pos, end - pos));
    pos = end + 1;
  }
  return item;
}

void CQdDirsTree::LoadSelection(const SelectionMap& selection) {
  // Reset clears every mark first, so the loaded selection replaces the current one.
  Reset();
  for (const auto& [path, value] : selection) {
    // Open the folders above the entry, not the entry itself.
    size_t slash = path.rfind('/');
    // Keys without a slash cannot be placed in the tree and are skipped.
    if (slash == std::string::npos) continue;
    QTreeWidgetItem* item = nullptr;
    if (path == "/") {
      item = topLevelItem(0);
    } else {
      // Example: "/home/ann/docs" expands "/home/ann" and looks for "docs"; "/etc" expands "/".
      QTreeWidgetItem* parent = ExpandPath(slash == 0 ? "/" : path.substr(0, slash));
      if (parent == nullptr) continue;
      item = FindChild(parent, path.substr(slash + 1));
    }
    if (item == nullptr) continue;
    // An entry already covered by an earlier one stays selected.
    const TreeMark mark = Mark(item);
    if (mark == MarkWhole || mark == MarkPartial) continue;
    // A value of "3" applies the click with subfolders; any other value applies it to the item
    // alone.
    ApplyClick(item, value == "3");
  }
}

QTreeWidgetItem* CQdDirsTree::MarkAt(const QPoint& pos) const {
  QTreeWidgetItem* item = itemAt(pos);
  // Only a point inside the item's 16-pixel mark square counts; elsewhere the normal selection
  // handling runs.
  return item != nullptr && MarkRect(item).contains(pos) ? item : nullptr;
}

bool CQdDirsTree::ClickOnMark(QMouseEvent* event) {
  // Only the left button toggles marks.
  if (event->button() != Qt::LeftButton) return false;
  QTreeWidgetItem* item = MarkAt(event->position().toPoint());
  if (item == nullptr) return false;
  ClickMark(item, event->modifiers());
  // The event is accepted and the base handler is not called, so clicking a mark does not change
  // the current item.
  event->accept();
  return true;
}

void CQdDirsTree::mousePressEvent(QMouseEvent* event) {
  if (!ClickOnMark(event)) QTreeWidget::mousePressEvent(event);
}

void CQdDirsTree::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a quick double click toggles again, as a click does.
  if (!ClickOnMark(event)) QTreeWidget::mouseDoubleClickEvent(event);
}

void CQdDirsTree::keyPressEvent(QKeyEvent* event) {
  // Space toggles the current item's mark with the same modifier rules as a mouse click.
  if (event->key() == Qt::Key_Space && currentItem() != nullptr) {
    ClickMark(currentItem(), event->modifiers());
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

}  // namespace stowline
