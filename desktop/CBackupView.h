// The "Backup manager" page: names and saves the configuration being edited,
// lists the saved configurations with their last result, opens and deletes
// them, and shows the backup log of the chosen one.
#pragma once

#include "desktop/CSLFormView.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace stowline {

class CQdEdit;

class CBackupView : public CSLFormView {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 110;
  static constexpr int kNameId = 1098;
  static constexpr int kListId = 1103;
  static constexpr int kLogId = 1173;
  static constexpr int kSaveId = 1099;
  static constexpr int kOpenId = 1101;
  static constexpr int kDeleteId = 1102;
  static constexpr int kRefreshId = 1111;
  // The list row that stands for "restore from an archive" in the wizard.
  static constexpr int kRestoreRow = -1;

  explicit CBackupView(CStowlineDoc* document, QWidget* parent = nullptr);

  void OnInitialUpdate() override;
  void SetDefaults() override;
  void OnUpdate(ViewHint hint, const HintArgument& argument) override;

  // The commands of the page's buttons.
  void Save();
  void Open();
  void Delete();
  void Refresh() { Refresh(false); }

  QTreeWidget* List() const { return list_; }
  int HighestNumber() const { return highest_; }

  // The name the file name pattern suggests: separators, placeholders and
  // doubled blanks taken out.
  static QString NameFromPattern(const QString& pattern);

 private:
  void Refresh(bool afterRun);
  bool CheckBeforeSaving();
  void OnCurrentRowChanged(QTreeWidgetItem* current);
  void LoadLog(int64_t number);
  void ShowWizardStep(int step);
  QTreeWidgetItem* RowWithName(const QString& name) const;
  QTreeWidgetItem* RowWithNumber(int64_t number) const;

  QGroupBox* saveGroup_;
  QLabel* nameLabel_;
  CQdEdit* name_;
  QPushButton* save_;
  QGroupBox* listGroup_;
  QTreeWidget* list_;
  QPushButton* open_;
  QPushButton* delete_;
  QPushButton* refresh_;
  QGroupBox* logGroup_;
  QPlainTextEdit* log_;
  bool actions_ = true;  // clear while a backup or restore runs
  int64_t highest_ = 0;  // the highest configuration number at the last refresh
};

}  // namespace stowline
