// The "Restore" page: the dates on which the configuration was backed up (or
// the archives found at the restore source), the folder to restore into, the
// Restore command and the restore log.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "desktop/CSLFormView.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace stowline {

class CQdEdit;

class CRestoreView : public CSLFormView {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 153;
  static constexpr int kTargetId = 1192;
  static constexpr int kBrowseId = 1107;
  static constexpr int kListId = 1181;
  static constexpr int kRestoreId = 1196;
  static constexpr int kLogId = 1198;

  explicit CRestoreView(CStowlineDoc* document, QWidget* parent = nullptr);

  void SetDefaults() override;
  void OnUpdate(ViewHint hint, const HintArgument& argument) override;
  bool CustomValue(int id, QString& value) const override;
  bool SetCustomValue(int id, const QString& value) override;

  QTreeWidget* List() const { return list_; }
  QPushButton* BrowseFilesButton() const { return browseFiles_; }

  // The folder that holds every selected path ("/"-separated).
  static std::string CommonParent(const std::map<std::string, std::string>& selection);
  // A byte count grouped in threes with blanks: 1 234 567.
  static QString GroupedSize(uint64_t bytes);
  // A start time as the list shows it: the user's date and time.
  static QString DateText(int64_t seconds);

 private:
  void FillDates(const QString& configurationPath);
  void FillArchives(const std::vector<CArchiveInfo>& archives);
  void SetColumns(bool archives);
  void ApplyPendingPoint();
  void Browse();
  void LoadLog(int64_t number);
  void ShowWizardStep(int step);

  QGroupBox* targetGroup_;
  QLabel* targetLabel_;
  CQdEdit* target_;
  QPushButton* browse_;
  QGroupBox* listGroup_;
  QTreeWidget* list_;
  QPushButton* restore_;
  // "Browse files..." (classic) or "Choose files..." (the wizard's date step).
  QPushButton* browseFiles_;
  QGroupBox* logGroup_;
  QPlainTextEdit* log_;
  // The stored restore point, applied when the list is next filled.
  std::optional<QString> pendingPoint_;
};

}  // namespace stowline
