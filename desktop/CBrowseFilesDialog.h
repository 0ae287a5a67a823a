// "Browse files": the members of one backup date as a tree with size and
// time, a search box that filters by name as the user types, check marks,
// and "Restore" to another folder or to the original location. Reading the
// date, building its tree and searching it run off the window's thread.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "engine/RestoreSelection.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;

namespace stowline {

class BackupTreeIndex;
class BackupTreeModel;

class CBrowseFilesDialog : public QDialog {
  Q_OBJECT
 public:
  // `configurationPath`: a saved configuration whose restore point is the
  // date to show; `folder`: the restore folder offered first.
  CBrowseFilesDialog(const QString& configurationPath, const QString& folder, QWidget* parent = nullptr);

  QTreeView* View() const { return view_; }
  BackupTreeModel* Model() const { return model_; }
  QLineEdit* Search() const { return search_; }
  QLineEdit* Folder() const { return folder_; }
  QRadioButton* OriginalLocation() const { return original_; }
  QPushButton* RestoreButton() const { return restore_; }
  bool Listed() const { return listed_; }
  // The search whose results are shown (empty: the tree).
  QString ShownSearch() const { return shownSearch_; }

 signals:
  void listed();
  void searched();
  // The user chose what to restore and where (folder is empty for the
  // original location).
  void restoreRequested(const stowline::RestoreSelection& selection, const QString& folder);

 private:
  void StartListing(const QString& configurationPath);
  void OnListed(std::shared_ptr<const BackupTreeIndex> index, const QString& failure);
  void StartSearch();
  void OnSearched(int generation, const QString& text, std::vector<int32_t> results);
  void ChooseFolder();
  void Restore();
  void UpdateSummary();

  QLineEdit* search_;
  QTreeView* view_;
  BackupTreeModel* model_;
  QLabel* summary_;
  QRadioButton* another_;
  QLineEdit* folder_;
  QPushButton* chooseFolder_;
  QRadioButton* original_;
  QPushButton* restore_;
  QTimer* searchDelay_;
  std::shared_ptr<const BackupTreeIndex> index_;
  bool listed_ = false;
  int searchGeneration_ = 0;
  QString shownSearch_;
};

}  // namespace stowline
