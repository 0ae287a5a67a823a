/*
 * Builds the filter page from four group boxes for name, date, size and attributes, tagging each
 * control with a numeric id through the Qd control classes or SetControlId. The base form view
 * then drives the page through three overrides: SetDefaults puts every control back to its
 * starting value, UpdateControlStates enables each value control only while its check box is set,
 * and OnUpdate, in wizard mode, shows the page only on the four filter steps, one group per step.
 * Counts and sizes are NumberRows, in which a spin box steps a CQdEdit that it uses as its own
 * text field.
 */
#include "desktop/CFilterView.h"

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/CQdButton.h"
#include "desktop/CQdComboBox.h"
#include "desktop/CQdEdit.h"
#include "desktop/CQdRadioButton.h"
#include "desktop/CQdStatic.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/ControlId.h"
#include "desktop/PageClock.h"
#include "desktop/WizardTasks.h"

namespace stowline {
namespace {

// Shared by both date pickers; the width sample in DatePicker has the same layout of digits and
// separators.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A spin control whose text field is the number edit that the configuration
// stores: the arrows step it, and it always holds plain ASCII digits.
class NumberSpinBox : public QSpinBox {
 public:
  // The spin box takes the CQdEdit as its line edit and so becomes its parent, which is why
  // MakeNumberRow creates the edit without one; the range is 0 to kNumberMaximum, 999999.
  NumberSpinBox(CQdEdit* edit, QWidget* parent) : QSpinBox(parent) {
    setLineEdit(edit);
    setRange(0, CFilterView::kNumberMaximum);
  }

 protected:
  // QString::number ignores the locale, so the text stays in ASCII digits whatever locale the user
  // has.
  QString textFromValue(int value) const override { return QString::number(value); }
  // toInt yields 0 for text that does not parse; validate keeps such text from ever being
  // Acceptable.
  int valueFromText(const QString& text) const override { return text.toInt(); }
  // Empty text is Intermediate so the user can clear the field and retype. Any non-digit, a sign
  // or a space included, is Invalid, and so is text above the maximum or too long for an int:
  // typing "1000000" is refused because 1000000 > 999999.
  QValidator::State validate(QString& text, int&) const override {
    if (text.isEmpty()) return QValidator::Intermediate;
    for (QChar c : text)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QValidator::Invalid;
    bool ok = false;
    int value = text.toInt(&ok);
    return ok && value <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
  }
};

// Gives the picker its control id, the shared display format and a calendar popup.
QDateTimeEdit* DatePicker(int id, QWidget* parent) {
  auto* picker = new QDateTimeEdit(parent);
  SetControlId(picker, id);
  picker->setDisplayFormat(kDateFormat);
  picker->setCalendarPopup(true);
  // With the calendar button the picker's own size hint cuts the seconds off.
  int arrow = picker->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, picker);
  picker->setMinimumWidth(picker->fontMetrics().horizontalAdvance(QStringLiteral("  0000-00-00 00:00:00  ")) +
                          2 * arrow);
  return picker;
}

}  // namespace

// Each preset is one semicolon-separated list of wildcard patterns and becomes one item of the
// include combo box, in this order.
QStringList CFilterView::IncludePresets() {
  return {QStringLiteral("*.htm?;*.jpg;*.gif;*.xml;*.png;*.js;*.css;*.htaccess;*.php;*.bak;*.cfg;*.txt"),
          QStringLiteral("*.bmp;*.jpg;*.gif;*.png;*.svg;*.xcf"),
          QStringLiteral("*.mp3;*.wma;*.wav"),
          QStringLiteral("*.avi;*.mpg;*.wmv;*.xvid;*.divx"),
          QStringLiteral("*.doc?;*.xls?;*.ppt?;*.txt;*.pdf;*.htm?"),
          QStringLiteral("*.vsd;*.dwg")};
}

// Each string becomes one item of the exclude combo box, in this order.
QStringList CFilterView::ExcludePresets() {
  return {QStringLiteral("*.zip;*.rar;*.tmp;*.bak"),
          QStringLiteral("*.ncb;*.scc;*.suo;*.vssscc;*.aps;*.vspscc;*.dep;BuildLog.htm;*.idb;"
                         "*.embed.manifest;*.intermediate.manifest;*.obj;*.pch;*.pdb;*.res;*.ilk;"
                         "*.log;*.zip;*.rar;*.bsc;*.sbr")};
}

CFilterView::CFilterView(CStowlineDoc* document, QWidget* parent)
    : CSLFormView(document, kDialogId, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildNameGroup());
  layout->addWidget(BuildDateGroup());
  layout->addWidget(BuildSizeGroup());
  layout->addWidget(BuildAttributeGroup());
  layout->addStretch(1);
  // Called only after all four groups have been built and laid out.
  WatchValueControls();
}

QGroupBox* CFilterView::BuildNameGroup() {
  nameGroup_ = new QGroupBox(tr("Name filter"), this);
  SetControlId(nameGroup_, 1070);
  QWidget* g = nameGroup_;
  auto* includeLabel = new CQdStatic(tr("Include files:"), 1056, g);
  include_ = new CQdComboBox(1055, true, g);
  include_->addItems(IncludePresets());
  includeLabel->setBuddy(include_);
  auto* excludeLabel = new CQdStatic(tr("Exclude files:"), 1051, g);
  exclude_ = new CQdComboBox(1050, true, g);
  exclude_->addItems(ExcludePresets());
  excludeLabel->setBuddy(exclude_);
  // Presets are long; the boxes keep to the page's width.
  for (CQdComboBox* c : {include_, exclude_}) {
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(20);
  }
  regularExpressions_ = new CQdButton(tr("Use regular expressions"), 1090, g);
  // Created with its id but hidden and left out of the grid; SetDefaults still unchecks it.
  regularExpressions_->hide();
  auto* grid = new QGridLayout(g);
  grid->addWidget(includeLabel, 0, 0);
  grid->addWidget(include_, 0, 1);
  grid->addWidget(excludeLabel, 1, 0);
  grid->addWidget(exclude_, 1, 1);
  grid->setColumnStretch(1, 1);
  return nameGroup_;
}

CFilterView::NumberRow CFilterView::MakeNumberRow(QWidget* parent, const QString& text, int checkId,
                                                  int numberId, int spinId) {
  NumberRow row;
  row.check = new CQdButton(text, checkId, parent);
  // The spin box and the edit get separate ids, so the row has three numbered controls: check,
  // number and spin.
  row.number = new CQdEdit(numberId, nullptr);
  row.spin = new NumberSpinBox(row.number, parent);
  SetControlId(row.spin, spinId);
  // The same accessible name on the spin box and on its edit lets a screen reader announce the
  // number by its check box's text.
  row.spin->setAccessibleName(text);
  row.number->setAccessibleName(text);
  return row;
}

QGroupBox* CFilterView::BuildDateGroup() {
  dateGroup_ = new QGroupBox(tr("Date filter"), this);
  SetControlId(dateGroup_, 1047);
  QWidget* g = dateGroup_;
  creation_ = new CQdRadioButton(tr("Creation"), 1045, g);
  lastWrite_ = new CQdRadioButton(tr("Last write"), 1059, g);
  lastAccess_ = new CQdRadioButton(tr("Last access"), 1058, g);
  // A QButtonGroup is exclusive by default, so at most one of the three date kinds is checked;
  // SetDefaults picks Last write.
  auto* kinds = new QButtonGroup(g);
  for (CQdRadioButton* r : {creation_, lastWrite_, lastAccess_}) kinds->addButton(r);
  after_ = new CQdButton(tr("After"), 1031, g);
  afterDate_ = DatePicker(1032, g);
  afterDate_->setAccessibleName(tr("After"));
  before_ = new CQdButton(tr("Before"), 1038, g);
  beforeDate_ = DatePicker(1039, g);
  beforeDate_->setAccessibleName(tr("Before"));
  olderThan_ = MakeNumberRow(g, tr("Older than"), 1075, 1076, 1077);
  newerThan_ = MakeNumberRow(g, tr("Newer than"), 1071, 1072, 1073);
  ageUnit_ = new CQdComboBox(1048, false, g);
  ageUnit_->addItems({tr("seconds"), tr("minutes"), tr("hours"),
                      tr("days"), tr("weeks"), tr("months"),
                      tr("quarters"), tr("years")});
  ageUnit_->setAccessibleName(tr("Age unit"));

  auto* grid = new QGridLayout(g);
  auto* radios = new QHBoxLayout;
  for (CQdRadioButton* r : {creation_, lastWrite_, lastAccess_}) radios->addWidget(r);
  radios->addStretch(1);
  grid->addLayout(radios, 0, 0, 1, 3);
  grid->addWidget(after_, 1, 0);
  grid->addWidget(afterDate_, 1, 1);
  grid->addWidget(before_, 2, 0);
  grid->addWidget(beforeDate_, 2, 1);
  grid->addWidget(olderThan_.check, 3, 0);
  grid->addWidget(olderThan_.spin, 3, 1);
  grid->addWidget(newerThan_.check, 4, 0);
  grid->addWidget(newerThan_.spin, 4, 1);
  // One unit box spans rows 3 and 4 and serves both the older-than and the newer-than row; the
  // stretch in column 3 keeps the controls packed to the left.
  grid->addWidget(ageUnit_, 3, 2, 2, 1, Qt::AlignVCenter);
  grid->setColumnStretch(3, 1);
  return dateGroup_;
}

QGroupBox* CFilterView::BuildSizeGroup() {
  sizeGroup_ = new QGroupBox(tr("Size filter"), this);
  SetControlId(sizeGroup_, 1084);
  QWidget* g = sizeGroup_;
  moreThan_ = MakeNumberRow(g, tr("More than"), 1067, 1068, 1069);
  lessThan_ = MakeNumberRow(g, tr("Less than"), 1060, 1061, 1062);
  sizeUnit_ = new CQdComboBox(1085, false, g);
  sizeUnit_->addItems({tr("Bytes"), tr("Kilobytes"),
                       tr("Megabytes"), tr("Gigabytes")});
  sizeUnit_->setAccessibleName(tr("Size unit"));
  auto* grid = new QGridLayout(g);
  grid->addWidget(moreThan_.check, 0, 0);
  grid->addWidget(moreThan_.spin, 0, 1);
  grid->addWidget(lessThan_.check, 1, 0);
  grid->addWidget(lessThan_.spin, 1, 1);
  grid->addWidget(sizeUnit_, 0, 2, 2, 1, Qt::AlignVCenter);
  grid->setColumnStretch(3, 1);
  return sizeGroup_;
}

QGroupBox* CFilterView::BuildAttributeGroup() {
  attributeGroup_ = new QGroupBox(tr("Attributes filter"), this);
  SetControlId(attributeGroup_, 1034);
  // kIds and kTexts are parallel to attributes_: entry i gives box i its id and its caption, and
  // all three have 5 entries.
  static constexpr std::array<int, 5> kIds = {1033, 1054, 1079, 1041, 1087};
  // QT_TRANSLATE_NOOP only marks the texts for extraction under this class's context; the tr call
  // in the loop translates them at run time in that same context.
  static constexpr std::array<const char*, 5> kTexts = {
      QT_TRANSLATE_NOOP("stowline::CFilterView", "Archive"), QT_TRANSLATE_NOOP("stowline::CFilterView", "Hidden"),
      QT_TRANSLATE_NOOP("stowline::CFilterView", "Read only"), QT_TRANSLATE_NOOP("stowline::CFilterView", "Compressed"),
      QT_TRANSLATE_NOOP("stowline::CFilterView", "System")};
  auto* row = new QHBoxLayout(attributeGroup_);
  for (size_t i = 0; i < kIds.size(); ++i) {
    attributes_[i] = new CQdButton(tr(kTexts[i]), kIds[i], attributeGroup_);
    // Each attribute box has three states, and SetDefaults puts all five in the partial one.
    attributes_[i]->setTristate(true);
    row->addWidget(attributes_[i]);
  }
  row->addStretch(1);
  return attributeGroup_;
}

void CFilterView::SetDefaults() {
  for (CQdComboBox* c : {include_, exclude_}) {
    // Index -1 and an empty edit text together leave the box showing no preset.
    c->setCurrentIndex(-1);
    c->setEditText(QString());
  }
  regularExpressions_->setChecked(false);
  lastWrite_->setChecked(true);
  // Both date pickers start at the page clock's current time.
  QDateTime now = PageClock::Now();
  for (CQdButton* b : {after_, before_}) b->setChecked(false);
  afterDate_->setDateTime(now);
  beforeDate_->setDateTime(now);
  for (NumberRow* row : {&olderThan_, &newerThan_, &moreThan_, &lessThan_}) {
    row->check->setChecked(false);
    row->spin->setValue(0);
    row->number->setText(QStringLiteral("0"));
  }
  // Index 3 is "days" in the age unit list; index 0 of the size list is "Bytes".
  ageUnit_->setCurrentIndex(3);
  sizeUnit_->setCurrentIndex(0);
  for (CQdButton* b : attributes_) b->setCheckState(Qt::PartiallyChecked);
}

void CFilterView::UpdateControlStates() {
  afterDate_->setEnabled(after_->isChecked());
  beforeDate_->setEnabled(before_->isChecked());
  // The number and its arrows act as one control.
  for (NumberRow* row : {&olderThan_, &newerThan_, &moreThan_, &lessThan_})
    row->spin->setEnabled(row->check->isChecked());
  // A unit box is live while either of the two rows it serves is checked.
  ageUnit_->setEnabled(olderThan_.check->isChecked() || newerThan_.check->isChecked());
  sizeUnit_->setEnabled(moreThan_.check->isChecked() || lessThan_.check->isChecked());
}

void CFilterView::OnUpdate(ViewHint hint, const HintArgument& argument) {
  CSLFormView::OnUpdate(hint, argument);
  // The base handling runs first; only the wizard-step hint in wizard mode changes visibility.
  if (hint == HintWizardStep && IsWizardMode()) ShowWizardStep(GetDocument()->wizardStep);
}

void CFilterView::ShowWizardStep(int step) {
  std::array<QGroupBox*, 4> groups = {nameGroup_, dateGroup_, sizeGroup_, attributeGroup_};
  // The page shows only on steps StepNameFilter to StepNameFilter + 3, one group each:
  // StepNameFilter + 2, for instance, shows the page with only the size group; any other step
  // hides the whole page.
  bool shown = step >= StepNameFilter && step < StepNameFilter + int(groups.size());
  setVisible(shown);
  for (size_t i = 0; i < groups.size(); ++i) groups[i]->setVisible(step == StepNameFilter + int(i));
}

}  // namespace stowline
