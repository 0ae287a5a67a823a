// The source tree: the folders of the computer under one root "/", each with a
// four-state mark saying whether it is backed up with or without its
// subfolders. Folders are listed lazily as the user opens them, with one
// folder of look-ahead per child so that only folders with subfolders get an
// expand arrow.
//
// Every item keeps the bytes of its folder name (kNameRole), so names that are
// not valid UTF-8 keep their real path although they are shown with U+FFFD.
#pragma once

#include <QPixmap>
#include <QTreeWidget>
#include <map>
#include <set>
#include <string>

#include "platform/MountTable.h"

namespace stowline {

enum TreeMark : int {
  MarkClear = 1,    // not selected
  MarkWhole = 2,    // the folder with all its subfolders ("3")
  MarkPartial = 3,  // the folder itself and some of its subfolders ("2")
  MarkBelow = 4,    // not selected, some folder below it is
};

class CQdDirsTree : public QTreeWidget {
  Q_OBJECT
 public:
  using SelectionMap = std::map<std::string, std::string>;  // path -> "3" or "2"

  static constexpr int kNameRole = Qt::UserRole + 1;    // QByteArray: the name's bytes
  static constexpr int kMarkRole = Qt::UserRole + 2;    // int: TreeMark
  static constexpr int kListedRole = Qt::UserRole + 3;  // bool: all children listed

  explicit CQdDirsTree(QWidget* parent = nullptr);

  // Builds the tree afresh: the root "/" opened one level and the home
  // folder opened and current, no marks.
  void Reset();
  // Resets, then marks every entry as a click would ("3": with subfolders).
  // Entries whose folder no longer exists are dropped.
  void LoadSelection(const SelectionMap& selection);
  const SelectionMap& GetSelection() const { return selection_; }
  // Clears every mark of the tree.
  void ClearMarks();

  // The state of the host's "with subdirectories" check box.
  void SetWithSubfolders(bool on) { withSubfolders_ = on; }
  bool WithSubfolders() const { return withSubfolders_; }

  // The user's click on an item's mark, with the keyboard modifiers held.
  void ClickMark(QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers);

  // Opens the folders along `path` ("/"-separated bytes) as the user would,
  // the last one included; its item, or null when a folder does not exist.
  QTreeWidgetItem* ExpandPath(const std::string& path);
  // The item of `path` among the items already in the tree, or null.
  QTreeWidgetItem* FindItem(const std::string& path) const;
  // The path of an item: "/" for the root, else "/" joined names.
  static std::string ItemPath(const QTreeWidgetItem* item);
  static TreeMark Mark(const QTreeWidgetItem* item);
  // The area of the item's mark image, in viewport coordinates.
  QRect MarkRect(const QTreeWidgetItem* item) const;

 signals:
  // The user changed the marks (not sent while a selection is loaded).
  void marksChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OnItemExpanded(QTreeWidgetItem* item);
  // Lists the folder of `item`: all subfolders when `full`, else (for an item
  // without children) only until the first one.
  void Refresh(QTreeWidgetItem* item, const std::string& path, bool full);
  QTreeWidgetItem* NewItem(const std::string& name, const std::string& path, TreeMark mark) const;
  QTreeWidgetItem* MarkAt(const QPoint& pos) const;
  // A left click on a mark toggles it; false when the click was elsewhere.
  bool ClickOnMark(QMouseEvent* event);
  QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const std::string& name) const;

  // The click rules: toggle, descendants, the walk up, the map.
  void ApplyClick(QTreeWidgetItem* item, bool withSubfolders);
  void RebuildSelection();
  void CollectSelection(const QTreeWidgetItem* item, const std::string& path);
  void ClearUnder(QTreeWidgetItem* item);
  void LoadMountPoints();
  void ScrollToCurrent();

  QIcon folderIcon_;
  QIcon driveIcon_;
  QIcon remoteIcon_;
  QIcon computerIcon_;
  MountPoints mounts_;
  SelectionMap selection_;
  bool withSubfolders_ = true;
  bool scrollPending_ = false;  // the current item is to be scrolled into view
};

}  // namespace stowline
