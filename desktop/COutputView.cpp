/*
 * The output page of the backup form: it builds the groups for backup type, target, schedule and
 * retention, fills their defaults, and checks the chosen target when the document collects values
 * for a save or when the Test button is pressed. Document hints arrive through OnUpdate: a collect
 * hint runs Validate and then TestTarget, which picks a folder, FTP, rclone or cloud test by
 * Kind(). Each test hands its slow work to CConnectingDialog::Run or RunRcloneWork, gets the
 * results back in a shared struct, and shows any error afterwards. Retention values go to and from
 * a "Retention" section, and SuggestNames fills the archive name and, for the cloud, a suggested
 * folder.
 */
#include "desktop/COutputView.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cloud/MegaSupport.h"
#include "config/AppSettings.h"
#include "desktop/CConnectingDialog.h"
#include "desktop/ConnectionFailure.h"
#include "desktop/CQdButton.h"
#include "desktop/CQdComboBox.h"
#include "desktop/CQdEdit.h"
#include "desktop/CQdRadioButton.h"
#include "desktop/CQdStatic.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/DiskQuestion.h"
#include "desktop/ControlId.h"
#include "desktop/FtpFolderProbe.h"
#include "desktop/CQnwFTPBrowser.h"
#include "desktop/CRcloneBrowser.h"
#include "desktop/RcloneWork.h"
#include "desktop/PageClock.h"
#include "desktop/RemovableDisks.h"
#include "desktop/Prompts.h"
#include "desktop/WizardTasks.h"
#include "config/TargetDisk.h"
#include "platform/FileUtil.h"
#include "platform/ProfileNumber.h"
#include "platform/RestoreFolder.h"
#include "targets/RcloneProbe.h"

namespace stowline {
namespace {

// Weekday boxes, Sunday first.
constexpr std::array<int, 7> kWeekdayIds = {1086, 1065, 1089, 1091, 1088, 1052, 1080};
// Only marked for translation here, in the class's translation context, so that tr() in
// BuildScheduleGroup finds the translated names.
constexpr std::array<const char*, 7> kWeekdayNames = {
    QT_TRANSLATE_NOOP("stowline::COutputView", "Sunday"),   QT_TRANSLATE_NOOP("stowline::COutputView", "Monday"),
    QT_TRANSLATE_NOOP("stowline::COutputView", "Tuesday"),  QT_TRANSLATE_NOOP("stowline::COutputView", "Wednesday"),
    QT_TRANSLATE_NOOP("stowline::COutputView", "Thursday"), QT_TRANSLATE_NOOP("stowline::COutputView", "Friday"),
    QT_TRANSLATE_NOOP("stowline::COutputView", "Saturday")};

// The control number of the box for day `day` (1 to 31) of the month.
int MonthDayId(int day) {
  // The numbers do not follow day order: day 5 gives 1024 + 5 - 3 = 1026, day 12 gives 1002, day
  // 25 gives 1016, day 30 gives 1022, and 31 gives 1023.
  if (day == 1) return 1010;
  if (day == 2) return 1021;
  if (day <= 9) return 1024 + day - 3;
  if (day <= 19) return 1000 + day - 10;
  if (day <= 29) return 1011 + day - 20;
  return day == 30 ? 1022 : 1023;
}

// The text ends in a newline so that callers can append the reason straight after it.
QString ConnectionFailed() {
  return QCoreApplication::translate("stowline::COutputView", "Connection failed. Additional information:\n");
}

// A buddy ties the label's mnemonic to the control it names; labels without one only show text.
CQdStatic* Label(const QString& text, int id, QWidget* parent, QWidget* buddy = nullptr) {
  auto* label = new CQdStatic(text, id, parent);
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

}  // namespace

// All groups are built before WatchValueControls, so every control exists by the time it is
// watched.
COutputView::COutputView(CStowlineDoc* document, QWidget* parent)
    : CSLFormView(document, kDialogId, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildTypeGroup());
  layout->addWidget(BuildFileGroup());
  layout->addWidget(BuildScheduleGroup());
  layout->addWidget(BuildKeepGroup());
  layout->addStretch(1);
  WatchValueControls();
  // Each change to a retention spin box marks the page as changed through OnControlChanged.
  for (QSpinBox* box : {fullEvery_, keepSets_, keepDays_})
    connect(box, &QSpinBox::valueChanged, this, [this] { OnControlChanged(); });
  connect(browse_, &QPushButton::clicked, this, &COutputView::Browse);
  // The Test button asks for a success box; a test that runs during a save does not.
  connect(test_, &QPushButton::clicked, this, [this] { TestTarget(true); });
}

// Full and incremental form one exclusive group, and the two format buttons another, so a choice
// in one group never clears the other.
QGroupBox* COutputView::BuildTypeGroup() {
  typeGroup_ = new QGroupBox(tr("Backup type"), this);
  SetControlId(typeGroup_, 1037);
  full_ = new CQdRadioButton(tr("Full"), 1053, typeGroup_);
  incremental_ = new CQdRadioButton(tr("Incremental"), 1057, typeGroup_);
  // Kept for the configuration file's sake: archives are always compressed.
  compressedArchive_ = new CQdRadioButton(tr("Compressed archive"), 1040, typeGroup_);
  newDirectory_ = new CQdRadioButton(tr("Create new directory"), 1044, typeGroup_);
  // Hidden, but they still hold a checked state that SetDefaults sets.
  compressedArchive_->hide();
  newDirectory_->hide();
  auto* type = new QButtonGroup(typeGroup_);
  type->addButton(full_);
  type->addButton(incremental_);
  auto* format = new QButtonGroup(typeGroup_);
  format->addButton(compressedArchive_);
  format->addButton(newDirectory_);
  auto* row = new QHBoxLayout(typeGroup_);
  row->addWidget(full_);
  row->addWidget(incremental_);
  row->addStretch(1);
  return typeGroup_;
}

// The combo box items keep the order of the kTarget constants, because the page compares the
// current index with those constants.
QGroupBox* COutputView::BuildFileGroup() {
  fileGroup_ = new QGroupBox(tr("Backup file"), this);
  SetControlId(fileGroup_, 1078);
  QWidget* g = fileGroup_;
  fileName_ = new CQdEdit(1035, g);
  fileNameLabel_ = Label(tr("File name:"), 1036, g, fileName_);
  kind_ = new CQdComboBox(1170, false, g);
  kind_->addItems({tr("Folder"), tr("FTP server"), tr("MEGA cloud"), tr("rclone remote")});
  kindLabel_ = Label(tr("Target type:"), 1169, g, kind_);
  target_ = new CQdEdit(1105, g);
  // The target path is limited to 1024 characters.
  target_->setMaxLength(1024);
  targetLabel_ = Label(tr("Target directory:"), 1106, g, target_);
  browse_ = new QPushButton(QStringLiteral("..."), g);
  SetControlId(browse_, 1107);
  browse_->setAccessibleName(tr("Browse for the target directory"));
  user_ = new CQdEdit(1168, g);
  userLabel_ = Label(tr("User name:"), 1171, g, user_);
  password_ = new CQdEdit(1167, g);
  password_->setEchoMode(QLineEdit::Password);
  passwordLabel_ = Label(tr("Password:"), 1172, g, password_);
  test_ = new QPushButton(tr("Test"), g);
  SetControlId(test_, 1175);
  compression_ = new QSlider(Qt::Horizontal, g);
  SetControlId(compression_, 1042);
  // Four compression levels, 0 to 3; a page step of 1 means each click on the groove moves one
  // level.
  compression_->setRange(0, 3);
  compression_->setPageStep(1);
  compression_->setTickPosition(QSlider::TicksBelow);
  compression_->setTickInterval(1);
  compressionLabel_ = Label(tr("Compression:"), 1043, g, compression_);
  zero_ = Label(tr("Zero"), 1074, g);
  maximum_ = Label(tr("Maximum"), 1064, g);

  auto* grid = new QGridLayout(g);
  grid->addWidget(fileNameLabel_, 0, 0);
  grid->addWidget(fileName_, 0, 1, 1, 2);
  grid->addWidget(kindLabel_, 1, 0);
  grid->addWidget(kind_, 1, 1, Qt::AlignLeft);
  grid->addWidget(targetLabel_, 2, 0);
  grid->addWidget(target_, 2, 1);
  grid->addWidget(browse_, 2, 2);
  grid->addWidget(userLabel_, 3, 0);
  grid->addWidget(user_, 3, 1);
  grid->addWidget(passwordLabel_, 4, 0);
  grid->addWidget(password_, 4, 1);
  grid->addWidget(test_, 4, 2);
  auto* slider = new QHBoxLayout;
  slider->addWidget(zero_);
  slider->addWidget(compression_, 1);
  slider->addWidget(maximum_);
  grid->addWidget(compressionLabel_, 5, 0);
  grid->addLayout(slider, 5, 1);
  // Column 1 takes the extra width, so the edits grow and the labels and the "..." button keep
  // their size.
  grid->setColumnStretch(1, 1);
  // A file with a kind this program does not know would leave the choice
  // empty and be saved as -1; such files can only come from the cloud-only
  // writers, so they show the cloud.
  connect(kind_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Setting the index to -1 fires this handler, which moves the choice to the cloud; that fires
    // it again with the cloud index, and this time it clears nothing.
    if (index < 0) kind_->setCurrentIndex(kTargetCloud);
    // A suggested cloud folder means nothing on a disk or an FTP server.
    if (index != kTargetCloud && !suggestedTarget_.isEmpty() && target_->text() == suggestedTarget_)
      target_->clear();
  });
  return fileGroup_;
}

// The retention boxes have object names in place of control numbers.
QGroupBox* COutputView::BuildKeepGroup() {
  keepGroup_ = new QGroupBox(tr("Keep"), this);
  keepGroup_->setObjectName(QStringLiteral("keepGroup"));
  // Each box allows 0 to 9999, and a value of 0 shows the special text ("never", "all", "no
  // limit") in place of a number.
  auto box = [this](const QString& name, const QString& zero, const QString& suffix) {
    auto* spin = new QSpinBox(keepGroup_);
    spin->setObjectName(name);
    spin->setRange(0, 9999);
    spin->setSpecialValueText(zero);
    spin->setSuffix(suffix);
    return spin;
  };
  fullEvery_ = box(QStringLiteral("fullEvery"), tr("never"), tr(" days"));
  keepSets_ = box(QStringLiteral("keepSets"), tr("all"), QString());
  keepDays_ = box(QStringLiteral("keepDays"), tr("no limit"), tr(" days"));
  auto* grid = new QGridLayout(keepGroup_);
  const std::pair<QString, QSpinBox*> rows[] = {
      {tr("Start a new full backup every:"), fullEvery_},
      {tr("Keep the last backup sets:"), keepSets_},
      {tr("Keep backup sets for:"), keepDays_},
  };
  int row = 0;
  // One label per row in column 0 and its spin box in column 1; the label's buddy is that spin
  // box.
  for (const auto& [text, spin] : rows) {
    auto* label = new QLabel(text, keepGroup_);
    label->setBuddy(spin);
    grid->addWidget(label, row, 0);
    grid->addWidget(spin, row++, 1);
  }
  grid->setColumnStretch(2, 1);
  return keepGroup_;
}

void COutputView::LoadSections(const ProfileDocument& file) {
  // A file without the section keeps every archive and never starts a new set.
  auto number = [&file](const char16_t* key) {
    auto value = file.Get(u"Retention", key);
    // A stored value is parsed and then clamped, so "-5" loads as 0 and "12000" as 9999; a missing
    // key loads as 0.
    return value ? int(std::clamp<int64_t>(ParseProfileNumber(QString::fromStdU16String(*value).toStdString()), 0, 9999))
                 : 0;
  };
  fullEvery_->setValue(number(u"FullEvery"));
  keepSets_->setValue(number(u"KeepSets"));
  keepDays_->setValue(number(u"KeepDays"));
}

void COutputView::SaveSections(ProfileDocument& file) const {
  // All three keys are always written as plain decimal numbers, including 0.
  file.Set(u"Retention", u"FullEvery", QString::number(fullEvery_->value()).toStdU16String());
  file.Set(u"Retention", u"KeepSets", QString::number(keepSets_->value()).toStdU16String());
  file.Set(u"Retention", u"KeepDays", QString::number(keepDays_->value()).toStdU16String());
}

QGroupBox* COutputView::BuildScheduleGroup() {
  scheduleGroup_ = new QGroupBox(tr("Schedule"), this);
  SetControlId(scheduleGroup_, 1082);
  QWidget* g = scheduleGroup_;
  daily_ = new CQdRadioButton(tr("Daily"), 1046, g);
  weekly_ = new CQdRadioButton(tr("Weekly"), 1092, g);
  monthly_ = new CQdRadioButton(tr("Monthly"), 1066, g);
  auto* kinds = new QButtonGroup(g);
  kinds->addButton(daily_);
  kinds->addButton(weekly_);
  kinds->addButton(monthly_);
  auto* hourLabel = Label(tr("Hour:"), 1108, g);
  // A date-time picker that shows only the time: the date of the start is
  // part of the stored value and must survive editing the hour.
  startTime_ = new QDateTimeEdit(g);
  SetControlId(startTime_, 1081);
  startTime_->setDisplayFormat(QStringLiteral("HH:mm"));
  hourLabel->setBuddy(startTime_);
  for (size_t i = 0; i < kWeekdayIds.size(); ++i)
    weekdays_[i] = new CQdButton(tr(kWeekdayNames[i]), kWeekdayIds[i], g);
  // Day 31 is labelled as the last day, and each day button gets its number from MonthDayId.
  for (int day = 1; day <= 31; ++day)
    monthDays_[day - 1] = new CQdButton(day == 31 ? tr("31 (last)") : QString::number(day),
                                        MonthDayId(day), g);

  auto* column = new QVBoxLayout(g);
  auto* top = new QHBoxLayout;
  top->addWidget(daily_);
  top->addWidget(weekly_);
  top->addWidget(monthly_);
  top->addSpacing(24);
  top->addWidget(hourLabel);
  top->addWidget(startTime_);
  top->addStretch(1);
  column->addLayout(top);
  // Two rows, so that the names stay whole in the narrowest window.
  auto* week = new QGridLayout;
  // Index / 4 and index % 4 put Sunday to Wednesday in row 0 and Thursday to Saturday in row 1;
  // the stretch in column 4 keeps them packed to the left.
  for (size_t i = 0; i < weekdays_.size(); ++i) week->addWidget(weekdays_[i], int(i / 4), int(i % 4));
  week->setColumnStretch(4, 1);
  column->addLayout(week);
  auto* month = new QGridLayout;
  // Eight per row: days 1 to 24 fill three rows and days 25 to 31 make a fourth row of seven.
  for (int i = 0; i < 31; ++i) month->addWidget(monthDays_[i], i / 8, i % 8);
  column->addLayout(month);
  return scheduleGroup_;
}

// Examples: 08:59:30 gives today at 09:00; 09:00:59 becomes 09:00, which is not later than nine,
// so it also gives today at 09:00; 09:01 gives tomorrow at 09:00.
QDateTime COutputView::DefaultStartTime(const QDateTime& now) {
  // Seconds do not count: 09:00:59 is still "at 09:00".
  QTime nine(9, 0);
  QTime minute(now.time().hour(), now.time().minute());
  QDate day = minute > nine ? now.date().addDays(1) : now.date();
  return QDateTime(day, nine);
}

// Default values: incremental archives at compression level 2 of 3, daily at the next 09:00,
// Sunday and day 1 as the weekly and monthly picks, a new full backup every 30 days, the last 3
// sets kept, and no age limit.
void COutputView::SetDefaults() {
  incremental_->setChecked(true);
  compressedArchive_->setChecked(true);
  compression_->setValue(2);
  fileName_->setText(QString::fromLatin1(kDefaultFileName));
  target_->clear();
  user_->clear();
  password_->clear();
  // The one kind that needs no account.
  kind_->setCurrentIndex(kTargetFolder);
  daily_->setChecked(true);
  startTime_->setDateTime(DefaultStartTime(PageClock::Now()));
  for (size_t i = 0; i < weekdays_.size(); ++i) weekdays_[i]->setChecked(i == 0);
  for (size_t i = 0; i < monthDays_.size(); ++i) monthDays_[i]->setChecked(i == 0);
  fullEvery_->setValue(30);
  keepSets_->setValue(3);
  keepDays_->setValue(0);
}

int COutputView::Kind() const {
  int kind = kind_->currentIndex();
  // Any index outside folder to rclone, including -1 for an empty choice, counts as the cloud; the
  // test, browse and suggestion code all depend on this.
  return kind < kTargetFolder || kind > kTargetRclone ? kTargetCloud : kind;
}

void COutputView::UpdateControlStates() {
  // An account belongs to a server or the cloud, never to a folder; an
  // rclone remote keeps its own in rclone's configuration.
  bool account = Kind() != kTargetFolder && Kind() != kTargetRclone;
  for (QWidget* w : {static_cast<QWidget*>(userLabel_), static_cast<QWidget*>(user_),
                     static_cast<QWidget*>(passwordLabel_), static_cast<QWidget*>(password_)})
    w->setEnabled(account);
  kind_->setEnabled(true);
  kindLabel_->setEnabled(true);
  test_->setEnabled(true);
  // The cloud has no folder chooser of its own.
  browse_->setEnabled(Kind() != kTargetCloud);
  // The archive name changes only through a name suggestion or a loaded file.
  for (QWidget* w : {static_cast<QWidget*>(compressionLabel_), static_cast<QWidget*>(zero_),
                     static_cast<QWidget*>(compression_), static_cast<QWidget*>(maximum_),
                     static_cast<QWidget*>(fileNameLabel_), static_cast<QWidget*>(fileName_)})
    w->setEnabled(false);
  // Weekday buttons can be used only while Weekly is checked, and month-day buttons only while
  // Monthly is checked.
  bool weekly = weekly_->isChecked();
  bool monthly = monthly_->isChecked();
  for (CQdButton* b : weekdays_) b->setEnabled(weekly);
  for (CQdButton* b : monthDays_) b->setEnabled(monthly);
}

void COutputView::OnUpdate(ViewHint hint, const HintArgument& argument) {
  // The base class handles the hint first; this view then adds its own part.
  CSLFormView::OnUpdate(hint, argument);
  CStowlineDoc* doc = GetDocument();
  switch (hint) {
    case HintCollect:
      // This only ever clears saveAllowed, so one failing view blocks the save and no view can
      // allow it again.
      if (!Validate()) doc->saveAllowed = false;
      break;
    case HintWizardStep:
      if (IsWizardMode()) ShowWizardStep(doc->wizardStep);
      break;
    case HintWizardNext:
      if (doc->wizardTask == TaskCreate && doc->wizardStep == StepBackupFile) {
        // UpdateAllViews also reaches this view, so the flag makes its own HintSuggestName case
        // ignore the name it just sent.
        suggesting_ = true;
        doc->UpdateAllViews(HintSuggestName, HintArgument::Text(fileName_->text()));
        suggesting_ = false;
      } else if (doc->wizardTask == TaskModify && doc->wizardStep == StepSchedule) {
        // When the task is to modify a backup, the schedule step ends by asking the views to save
        // under the current name.
        doc->UpdateAllViews(HintSaveNamed);
      }
      break;
    case HintSuggestName:
      if (!suggesting_) SuggestNames(argument.text);
      break;
    default:
      break;
  }
}

bool COutputView::Validate() {
  CStowlineDoc* doc = GetDocument();
  int step = doc->wizardStep;
  // In wizard mode only the backup file and restore source steps check the target; in classic mode
  // every collect checks it.
  if (IsWizardMode() && step != StepBackupFile && step != StepRestoreSource) return true;
  return TestTarget(false);
}

bool COutputView::TestTarget(bool reportSuccess) {
  QString target = target_->text();
  // This check runs before the kind is read, so every kind, the cloud included, needs a non-empty
  // target.
  if (target.isEmpty()) {
    Prompts::Error(this, tr("Target directory path cannot be empty."));
    return false;
  }
  bool ok = false;
  switch (Kind()) {
    case kTargetFolder:
      ok = TestFolder(target, reportSuccess);
      break;
    case kTargetFtp:
      ok = TestFtp(target);
      break;
    case kTargetRclone:
      ok = TestRclone(target);
      break;
    default:
      // Kind() maps every other index to the cloud, so this branch is the cloud test.
      ok = TestCloud();
      break;
  }
  if (ok && reportSuccess)
    Prompts::Message(this, tr("Connection successfull."), tr("Information"),
                     QMessageBox::Information);
  return ok;
}

bool COutputView::CheckAccount() {
  // The user name is checked before the password; the first empty field gets the message and the
  // focus.
  for (auto [field, text] : {std::pair{user_, tr("Please enter the user name.")},
                             std::pair{password_, tr("Please enter the password.")}}) {
    if (!field->text().isEmpty()) continue;
    Prompts::Error(this, text);
    field->setFocus();
    return false;
  }
  return true;
}

bool COutputView::TestFolder(const QString& target, bool asked) {
  // The path is not empty, because TestTarget rejects an empty target before it calls this.
  std::string path = target.toStdString();
  // A relative folder would depend on where the scheduler happens to run.
  if (path.front() != '/') {
    Prompts::Error(this, tr("Target directory must be an absolute path:\n%1").arg(target));
    return false;
  }
  // A folder on a mounted share may take long to answer: asked on a worker.
  struct Outcome {
    bool notFolder = false;
    TargetDisk::State disk = TargetDisk::State::kUnchecked;
    bool existed = false;
    bool opened = false;
    bool writable = false;
  };
  auto outcome = std::make_shared<Outcome>();
  const std::string config = GetDocument()->PathName().toStdString();
  // The first pass only reads: it finds an existing non-folder and, when the document has a path,
  // compares the folder's disk with the remembered one. An unsaved document leaves the disk state
  // unchecked.
  bool answered = CConnectingDialog::Run(this, CConnectingDialog::ConnectingTo(target), [path, config, outcome](const auto&) {
    if (PathExists(path) && !IsDirectory(path)) {
      outcome->notFolder = true;
      return;
    }
    if (!config.empty()) outcome->disk = TargetDisk::Check(config, path);
  });
  if (!answered) return false;
  if (outcome->notFolder) {
    Prompts::Error(this, tr("Target directory is not a folder:\n%1").arg(target));
    return false;
  }
  // The check below writes into the folder: never into the empty mount point
  // of a disk that is not plugged in. A save goes on without it; the next
  // run says that the disk is missing.
  switch (outcome->disk) {
    case TargetDisk::State::kNotConnected:
      if (!asked) return true;
      Prompts::Error(this, tr("The backup disk is not connected:\n%1").arg(target));
      return false;
    case TargetDisk::State::kOtherDisk:
      if (!AskToUseNewDisk(this, target)) return false;
      // The document is told to accept the new disk only after the user agrees to use it.
      GetDocument()->acceptNewDisk = true;
      break;
    default:
      break;
  }
  answered = CConnectingDialog::Run(this, CConnectingDialog::ConnectingTo(target), [path, outcome](const auto&) {
    // Whether the folder existed is recorded before Open can create it, so a failure can be
    // reported as "cannot be opened" or as "cannot be created".
    outcome->existed = IsDirectory(path);
    // The backup needs the folder to exist: a missing one is made now.
    std::unique_ptr<RestoreFolder> folder = RestoreFolder::Open(path, true);
    outcome->opened = folder != nullptr;
    // A file that is made and removed again proves that archives can be written.
    if (folder) outcome->writable = folder->CreateFile("write-test") != nullptr;
  });
  if (!answered) return false;
  if (!outcome->opened) {
    Prompts::Error(this, (outcome->existed ? tr("Target directory cannot be opened:\n%1")
                                           : tr("Target directory cannot be created:\n%1"))
                             .arg(target));
    return false;
  }
  if (!outcome->writable) {
    Prompts::Error(this, tr("Target directory is not writable:\n%1").arg(target));
    return false;
  }
  return true;
}

bool COutputView::TestFtp(const QString& target) {
  std::string folder = target.toStdString();
  std::string host;
  // After this call `host` holds the server part, which ParseFtpHost reads, and `folder` is the
  // path handed to the probe.
  SplitFtpLocation(folder, host);
  FtpServerAddress address;
  if (!ParseFtpHost(host, address)) {
    Prompts::Error(this, ConnectionFailed() + tr("Invalid server name"));
    return false;
  }
  // An account is asked for before any connection is tried.
  if (!CheckAccount()) return false;
  struct Outcome {
    bool connected = false;
    QString reason;
  };
  auto outcome = std::make_shared<Outcome>();
  bool answered = CConnectingDialog::Run(
      this, CConnectingDialog::ConnectingTo(QString::fromStdString(host)),
      [appFolder = GetDocument()->AppFolder(), address, folder, user = user_->text().toStdString(),
       password = password_->text().toStdString(), outcome](const CConnectingDialog::Flag& stop) {
        // The listing is thrown away: the test only asks whether Open returns a connection.
        std::vector<FtpListEntry> entries;
        outcome->connected = FtpFolderProbe::Open(appFolder, address, folder, user, password,
                                                  entries, outcome->reason, stop) != nullptr;
      });
  if (!answered) return false;
  if (!outcome->connected) {
    // The reason is cut to 1024 characters so that the message box stays readable.
    Prompts::Error(this, ConnectionFailed() + outcome->reason.left(1024));
    return false;
  }
  return true;
}

bool COutputView::TestCloud() {
  if (!CheckAccount()) return false;
  CStowlineDoc* doc = GetDocument();
  struct Outcome {
    std::unique_ptr<CMegaSupport> cloud;
    int code = 0;
  };
  auto outcome = std::make_shared<Outcome>();
  // The document's cloud client is taken out for the login and handed back only when the dialog
  // returns an answer.
  outcome->cloud = doc->TakeCloud();
  // The dialog shows the host of the configured cloud API address, or the plain name "MEGA cloud"
  // when that address gives no host.
  QString place = QUrl(QString::fromStdString(AppSettings(doc->AppFolder()).CloudApiUrl())).host();
  if (place.isEmpty()) place = tr("MEGA cloud");
  bool answered = CConnectingDialog::Run(
      this, CConnectingDialog::ConnectingTo(place),
      [outcome, user = user_->text().toStdString(),
       password = password_->text().toStdString()](const CConnectingDialog::Flag& stop) {
        outcome->cloud->SetStopFlag(stop);
        outcome->cloud->PrepareConnection();
        outcome->code = outcome->cloud->Login(user, password);
      });
  // A cancelled login keeps its client; the document already holds a fresh one.
  if (!answered) return false;
  // A successful login leaves the session for the next save to keep.
  doc->ReturnCloud(std::move(outcome->cloud));
  // A nonzero login code is turned into readable text by ConnectionFailure::CloudCause.
  if (outcome->code != 0) {
    Prompts::Error(this, ConnectionFailed() + ConnectionFailure::CloudCause(outcome->code));
    return false;
  }
  return true;
}

bool COutputView::TestRclone(const QString& target) {
  struct Answer {
    bool ok = false;
    std::string error;
  };
  auto answer = std::make_shared<Answer>();
  const std::string location = target.toStdString();
  // The folder is listed, then a small file is written there and removed.
  if (!RunRcloneWork(this, tr("Checking the rclone folder..."),
                     [answer, location] { answer->ok = TestRcloneFolder(location, answer->error); }))
    return false;
  if (!answer->ok) {
    Prompts::Error(this, ConnectionFailed() + QString::fromStdString(answer->error).left(1024));
    return false;
  }
  return true;
}

void COutputView::Browse() {
  QString chosen;
  // The chooser depends on the target kind; a cloud target opens nothing and leaves `chosen`
  // empty.
  if (Kind() == kTargetRclone) {
    CRcloneBrowser browser(this);
    if (browser.DoModal(target_->text()) == QDialog::Accepted) chosen = browser.GetPath();
  } else if (Kind() == kTargetFtp) {
    CQnwFTPBrowser browser(GetDocument()->AppFolder(), this);
    // The FTP browser opens only when SetStart accepts the current target and account.
    if (browser.SetStart(target_->text(), user_->text(), password_->text()) &&
        browser.DoModal() == QDialog::Accepted)
      chosen = browser.GetPath();
  } else if (Kind() == kTargetFolder) {
    // Backups usually go to a plugged-in disk: those come first, and the
    // chooser opens on the first one while no folder is chosen.
    const QStringList disks = RemovableDisks::Mounted();
    QString start = target_->text();
    if (start.isEmpty() && !disks.isEmpty()) start = disks.first();
    chosen = Prompts::ChooseFolder(this, tr("Select folder:"), start, disks);
  }
  // A cancelled chooser keeps the target; setting it follows the change rule.
  if (!chosen.isEmpty()) target_->setText(chosen);
}

void COutputView::SuggestNames(const QString& text) {
  // When restoring from an archive, the text is taken as the archive name exactly as given.
  if (GetDocument()->restoreFromArchive) {
    fileName_->setText(text);
    return;
  }
  QString name = text;
  // Colons are removed before trimming, so "Docs: work " becomes "Docs work".
  name.remove(QLatin1Char(':'));
  name = name.trimmed();
  // The stamp is the current time as " (yyyyMMddHHmmss)", which makes each suggested cloud folder
  // unique to the second.
  QString stamp = PageClock::Now().toString(QStringLiteral(" (yyyyMMddHHmmss)"));
  // The suggested folder is a cloud folder: a folder or FTP target is the
  // user's own choice.
  if (Kind() == kTargetCloud) {
    // The suggestion is remembered so that the kind-change handler clears it only while the user
    // has not edited it.
    suggestedTarget_ = QStringLiteral("/Stowline/") + name + stamp + QLatin1Char('/');
    target_->setText(suggestedTarget_);
  }
  // The archive name is the cleaned text followed by a fixed pattern after a space.
  fileName_->setText(name + QStringLiteral(" \\YYYY-\\MM-\\DD \\hh \\mm \\ss"));
}

void COutputView::ShowWizardStep(int step) {
  bool shown = step == StepBackupType || step == StepBackupFile || step == StepSchedule ||
               step == StepRestoreSource;
  // The whole page is hidden on every other step, and the code below runs only when the page is
  // shown.
  setVisible(shown);
  if (!shown) return;
  typeGroup_->setVisible(step == StepBackupType);
  scheduleGroup_->setVisible(step == StepSchedule);
  // The retention group is shown together with the schedule, on the same step.
  keepGroup_->setVisible(step == StepSchedule);
  bool file = step == StepBackupFile;
  // One file group serves both the backup file step and the restore source step; only its title,
  // labels and the rows shown differ.
  fileGroup_->setVisible(file || step == StepRestoreSource);
  // The target choice and its chooser, as in the classic window.
  for (QWidget* w : {static_cast<QWidget*>(browse_), static_cast<QWidget*>(kind_),
                     static_cast<QWidget*>(kindLabel_)})
    w->setVisible(true);
  // The archive name and compression rows belong to the backup file step only; a restore source
  // needs just the location and the account.
  for (QWidget* w : {static_cast<QWidget*>(fileNameLabel_), static_cast<QWidget*>(fileName_),
                     static_cast<QWidget*>(compressionLabel_), static_cast<QWidget*>(zero_),
                     static_cast<QWidget*>(compression_), static_cast<QWidget*>(maximum_)})
    w->setVisible(file);
  fileGroup_->setTitle(file ? tr("Backup file") : tr("Restore source"));
  targetLabel_->setText(file ? tr("Target directory:") : tr("Restore from:"));
  kindLabel_->setText(file ? tr("Target type:") : tr("Source type:"));
}

}  // namespace stowline
