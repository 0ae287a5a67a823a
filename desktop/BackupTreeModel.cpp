/*
 * Presents a shared, read-only BackupTreeIndex to Qt views, and each QModelIndex carries its node
 * number as its internal id. In tree mode a folder's rows are handed out in steps: loaded_ counts
 * how many children of each folder the view has received, and canFetchMore/fetchMore add up to
 * kBatch more at a time. With search results set, the root holds a flat list and resultsLoaded_
 * plays that role instead. Check marks live in checked_, one entry per node. A node below a
 * checked folder shows as checked and cannot be toggled itself.
 */
#include "desktop/BackupTreeModel.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace stowline {

BackupTreeModel::BackupTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void BackupTreeModel::SetIndex(std::shared_ptr<const BackupTreeIndex> index) {
  beginResetModel();
  index_ = std::move(index);
  // Dropping any results puts the model back in tree mode for the new index.
  results_.reset();
  resultsLoaded_ = 0;
  loaded_.clear();
  // Sized to the node count so it can be indexed by node number; a new index starts with no marks,
  // which is why checksChanged is emitted below.
  checked_.assign(index_ ? index_->Size() : 0, 0);
  // The first rows are there at once, whether or not a view asks for them.
  loaded_[BackupTreeIndex::kRoot] = std::min(kBatch, Available(BackupTreeIndex::kRoot));
  endResetModel();
  emit checksChanged();
}

void BackupTreeModel::SetResults(std::optional<std::vector<int32_t>> results) {
  beginResetModel();
  results_ = std::move(results);
  // Folders opened before the switch start empty again and are fetched anew; checked_ is
  // untouched, so marks survive a search.
  loaded_.clear();
  // results_ is already set here, so Available gives the match count in results mode and the
  // root's child count otherwise. For example, 5000 matches show 2000 rows at first.
  resultsLoaded_ = std::min(kBatch, Available(BackupTreeIndex::kRoot));
  if (!results_) loaded_[BackupTreeIndex::kRoot] = resultsLoaded_;
  endResetModel();
}

int32_t BackupTreeModel::NodeOf(const QModelIndex& index) const {
  // An invalid index stands for the root node; any other index holds the node number that
  // createIndex stored.
  return index.isValid() ? static_cast<int32_t>(index.internalId()) : BackupTreeIndex::kRoot;
}

int32_t BackupTreeModel::ParentNode(const QModelIndex& parent) const { return NodeOf(parent); }

int BackupTreeModel::Available(int32_t node) const {
  if (!index_) return 0;
  // In results mode only the root has rows, so a found folder cannot be expanded there.
  if (results_) return node == BackupTreeIndex::kRoot ? static_cast<int>(results_->size()) : 0;
  const auto& n = index_->At(node);
  return n.folder ? static_cast<int>(n.children.size()) : 0;
}

int BackupTreeModel::Loaded(int32_t node) const {
  // Loaded is what the view may see; Available is what exists; the gap between them is what
  // fetchMore still has to hand out.
  if (results_) return node == BackupTreeIndex::kRoot ? resultsLoaded_ : 0;
  auto it = loaded_.find(node);
  return it == loaded_.end() ? 0 : it->second;
}

QModelIndex BackupTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const int32_t node = ParentNode(parent);
  // Rows past the loaded count are refused, so the view only reaches rows it has been told about.
  if (row < 0 || column < 0 || column >= kColumns || row >= Loaded(node)) return QModelIndex();
  // A tree row is the position among the parent's children, the same value as Node::row, which
  // parent() relies on.
  const int32_t child = results_ ? (*results_)[static_cast<size_t>(row)] : index_->At(node).children[static_cast<size_t>(row)];
  return createIndex(row, column, static_cast<quintptr>(child));
}

QModelIndex BackupTreeModel::parent(const QModelIndex& child) const {
  // Results are all top-level rows.
  if (!child.isValid() || results_) return QModelIndex();
  const int32_t parent = index_->At(NodeOf(child)).parent;
  // A parent of kRoot, or -1 for the root itself, means a top-level row.
  if (parent <= BackupTreeIndex::kRoot) return QModelIndex();
  return createIndex(index_->At(parent).row, 0, static_cast<quintptr>(parent));
}

int BackupTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return Loaded(ParentNode(parent));
}

int BackupTreeModel::columnCount(const QModelIndex&) const { return kColumns; }

// Uses Available, not Loaded, so an unopened folder shows its expander before any of its rows are
// fetched.
bool BackupTreeModel::hasChildren(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return false;
  return Available(ParentNode(parent)) > 0;
}

bool BackupTreeModel::canFetchMore(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return false;
  const int32_t node = ParentNode(parent);
  return Loaded(node) < Available(node);
}

void BackupTreeModel::fetchMore(const QModelIndex& parent) {
  const int32_t node = ParentNode(parent);
  const int have = Loaded(node);
  // Example: a folder of 4500 children with 2000 loaded gets rows 2000 to 3999, and the next call
  // gets the last 500.
  const int more = std::min(kBatch, Available(node) - have);
  if (more <= 0) return;
  // The rows are announced before the counter moves, as Qt requires for inserts.
  beginInsertRows(parent, have, have + more - 1);
  if (results_) resultsLoaded_ += more;
  else loaded_[node] = have + more;
  endInsertRows();
}

bool BackupTreeModel::CheckedAbove(int32_t node) const {
  // Starts at the parent, so a node's own mark is not counted, and stops before the root.
  for (int32_t n = index_->At(node).parent; n > BackupTreeIndex::kRoot; n = index_->At(n).parent)
    if (checked_[static_cast<size_t>(n)]) return true;
  return false;
}

QVariant BackupTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !index_) return QVariant();
  const int32_t node = NodeOf(index);
  const BackupTreeIndex::Node& n = index_->At(node);
  if (role == Qt::CheckStateRole && index.column() == kName)
    return checked_[static_cast<size_t>(node)] || CheckedAbove(node) ? Qt::Checked : Qt::Unchecked;
  if (role == Qt::TextAlignmentRole && index.column() == kSize)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return QVariant();
  switch (index.column()) {
    case kName: return QString::fromStdString(results_ ? index_->PathOf(node) : n.name);
    case kSize: return n.folder ? QString() : QLocale().formattedDataSize(static_cast<qint64>(n.size), 1,
                                                                          QLocale::DataSizeSIFormat);
    case kModified:
      return n.folder ? QString()
                      : QLocale().toString(QDateTime::fromSecsSinceEpoch(n.time), QLocale::ShortFormat);
    default: return QVariant();
  }
}

bool BackupTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole || index.column() != kName) return false;
  const int32_t node = NodeOf(index);
  // Nodes under a checked folder refuse changes; flags() also drops their checkbox.
  if (CheckedAbove(node)) return false;
  // A mark set on a child before its folder was checked stays stored and counts again once the
  // folder is unchecked.
  checked_[static_cast<size_t>(node)] = value.toInt() == Qt::Checked;
  // Only this row is signalled; rows below a folder are repainted by whoever handles
  // checksChanged.
  emit dataChanged(index, index, {Qt::CheckStateRole});
  emit checksChanged();
  return true;
}

Qt::ItemFlags BackupTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == kName && !CheckedAbove(NodeOf(index))) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant BackupTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  switch (section) {
    case kName: return tr("Name");
    case kSize: return tr("Size");
    case kModified: return tr("Modified");
    default: return QVariant();
  }
}

std::vector<std::string> BackupTreeModel::CheckedPaths() const {
  std::vector<std::string> paths;
  if (!index_) return paths;
  // Starts at 1 to skip the root. Nodes under a checked folder are left out, so a folder stands
  // for its whole subtree exactly once, in node order.
  for (size_t i = 1; i < checked_.size(); ++i)
    if (checked_[i] && !CheckedAbove(static_cast<int32_t>(i))) paths.push_back(index_->PathOf(static_cast<int32_t>(i)));
  return paths;
}

}  // namespace stowline
