// A backup date's tree for a view: folders fill in as they are opened, a few
// thousand rows at a time, so a folder of 100 000 members opens at once.
// With search results set, the model is a flat list of the matching members
// by their paths. Check marks choose what to restore; a checked folder
// brings everything below it.
#pragma once

#include <QAbstractItemModel>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/BackupTreeIndex.h"

namespace stowline {

class BackupTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Column { kName, kSize, kModified, kColumns };

  explicit BackupTreeModel(QObject* parent = nullptr);

  void SetIndex(std::shared_ptr<const BackupTreeIndex> index);
  // Search results (nodes of the index); nullopt goes back to the tree.
  void SetResults(std::optional<std::vector<int32_t>> results);
  bool ShowsResults() const { return results_.has_value(); }
  int ResultCount() const { return results_ ? static_cast<int>(results_->size()) : 0; }
  // The member names of the checked nodes that no checked folder holds.
  std::vector<std::string> CheckedPaths() const;
  int32_t NodeOf(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  void checksChanged();

 private:
  static constexpr int kBatch = 2000;
  int32_t ParentNode(const QModelIndex& parent) const;
  int Loaded(int32_t node) const;
  int Available(int32_t node) const;
  bool CheckedAbove(int32_t node) const;

  std::shared_ptr<const BackupTreeIndex> index_;
  std::optional<std::vector<int32_t>> results_;
  int resultsLoaded_ = 0;
  // Rows handed to the view so far, by folder.
  mutable std::unordered_map<int32_t, int> loaded_;
  std::vector<char> checked_;
};

}  // namespace stowline
