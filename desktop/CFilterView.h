// The "Filter options" page: which files of the selected folders a backup
// takes, by name pattern, date, age, size and attribute. The controls'
// numbers are the configuration keys; the engine applies the filters.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "desktop/CSLFormView.h"

class QDateTimeEdit;
class QGroupBox;
class QSpinBox;

namespace stowline {

class CQdButton;
class CQdComboBox;
class CQdEdit;
class CQdRadioButton;

class CFilterView : public CSLFormView {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 103;
  static constexpr int kNumberMaximum = 999999;

  explicit CFilterView(CStowlineDoc* document, QWidget* parent = nullptr);

  void SetDefaults() override;
  void UpdateControlStates() override;
  void OnUpdate(ViewHint hint, const HintArgument& argument) override;

  static QStringList IncludePresets();
  static QStringList ExcludePresets();

 private:
  // A count or size: a check box, its number and the spin control that
  // steps the number.
  struct NumberRow {
    CQdButton* check = nullptr;
    CQdEdit* number = nullptr;
    QSpinBox* spin = nullptr;
  };

  QGroupBox* BuildNameGroup();
  QGroupBox* BuildDateGroup();
  QGroupBox* BuildSizeGroup();
  QGroupBox* BuildAttributeGroup();
  NumberRow MakeNumberRow(QWidget* parent, const QString& text, int checkId, int numberId,
                          int spinId);
  void ShowWizardStep(int step);

  QGroupBox* nameGroup_ = nullptr;
  CQdComboBox* include_ = nullptr;
  CQdComboBox* exclude_ = nullptr;
  CQdButton* regularExpressions_ = nullptr;

  QGroupBox* dateGroup_ = nullptr;
  CQdRadioButton* creation_ = nullptr;
  CQdRadioButton* lastWrite_ = nullptr;
  CQdRadioButton* lastAccess_ = nullptr;
  CQdButton* after_ = nullptr;
  QDateTimeEdit* afterDate_ = nullptr;
  CQdButton* before_ = nullptr;
  QDateTimeEdit* beforeDate_ = nullptr;
  NumberRow olderThan_;
  NumberRow newerThan_;
  CQdComboBox* ageUnit_ = nullptr;

  QGroupBox* sizeGroup_ = nullptr;
  NumberRow moreThan_;
  NumberRow lessThan_;
  CQdComboBox* sizeUnit_ = nullptr;

  QGroupBox* attributeGroup_ = nullptr;
  std::array<CQdButton*, 5> attributes_{};
};

}  // namespace stowline
