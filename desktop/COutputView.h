// The "Backup options" page: backup type, archive name, target and its
// account, compression and schedule. The controls' numbers are the
// configuration keys; the document stores their values.
#pragma once

#include <QDateTime>
#include <QString>
#include <array>

class QSpinBox;

#include "desktop/CSLFormView.h"

class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

namespace stowline {

class CQdButton;
class CQdComboBox;
class CQdEdit;
class CQdRadioButton;

class COutputView : public CSLFormView {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 107;
  // Target kinds, the values of key 1170 and the indexes of the target choice.
  enum TargetKind : int { kTargetFolder = 0, kTargetFtp = 1, kTargetCloud = 2, kTargetRclone = 3 };
  static constexpr const char* kDefaultFileName = "My files to backup \\YYYY-\\MM-\\DD \\hh \\mm \\ss";

  explicit COutputView(CStowlineDoc* document, QWidget* parent = nullptr);

  void SetDefaults() override;
  void LoadSections(const ProfileDocument& file) override;
  void SaveSections(ProfileDocument& file) const override;
  void UpdateControlStates() override;
  void OnUpdate(ViewHint hint, const HintArgument& argument) override;

  // The schedule's start for a configuration made at `now`: today at 09:00,
  // or tomorrow when the minute is past 09:00.
  static QDateTime DefaultStartTime(const QDateTime& now);

  // Checks the target of the chosen kind as "Test" does; tells the user what
  // failed and, with `reportSuccess`, that it worked.
  bool TestTarget(bool reportSuccess);
  // "...": the folder chooser, the FTP folder browser or the rclone
  // folder browser, by target kind.
  void Browse();

 private:
  QGroupBox* BuildTypeGroup();
  QGroupBox* BuildFileGroup();
  QGroupBox* BuildScheduleGroup();
  QGroupBox* BuildKeepGroup();
  int Kind() const;
  bool Validate();
  // The user name and the password of a server or cloud account are there.
  bool CheckAccount();
  // `asked`: the Test button, rather than a save's check.
  bool TestFolder(const QString& target, bool asked);
  bool TestFtp(const QString& target);
  bool TestCloud();
  bool TestRclone(const QString& target);
  void SuggestNames(const QString& text);
  void ShowWizardStep(int step);

  QGroupBox* typeGroup_ = nullptr;
  CQdRadioButton* full_ = nullptr;
  CQdRadioButton* incremental_ = nullptr;
  CQdRadioButton* compressedArchive_ = nullptr;
  CQdRadioButton* newDirectory_ = nullptr;

  QGroupBox* fileGroup_ = nullptr;
  QLabel* fileNameLabel_ = nullptr;
  CQdEdit* fileName_ = nullptr;
  QLabel* kindLabel_ = nullptr;
  CQdComboBox* kind_ = nullptr;
  QLabel* targetLabel_ = nullptr;
  CQdEdit* target_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLabel* userLabel_ = nullptr;
  CQdEdit* user_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  CQdEdit* password_ = nullptr;
  QPushButton* test_ = nullptr;
  QLabel* compressionLabel_ = nullptr;
  QLabel* zero_ = nullptr;
  QSlider* compression_ = nullptr;
  QLabel* maximum_ = nullptr;

  QGroupBox* scheduleGroup_ = nullptr;
  // The keep rules, in section "Retention" of the file.
  QGroupBox* keepGroup_ = nullptr;
  QSpinBox* fullEvery_ = nullptr;
  QSpinBox* keepSets_ = nullptr;
  QSpinBox* keepDays_ = nullptr;
  CQdRadioButton* daily_ = nullptr;
  CQdRadioButton* weekly_ = nullptr;
  CQdRadioButton* monthly_ = nullptr;
  QDateTimeEdit* startTime_ = nullptr;
  std::array<CQdButton*, 7> weekdays_{};
  std::array<CQdButton*, 31> monthDays_{};

  bool suggesting_ = false;  // our own name suggestion is going round
  QString suggestedTarget_;  // the cloud folder the last name suggestion set
};

}  // namespace stowline
