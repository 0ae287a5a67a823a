/*
 * Builds the backup manager page: a name field with Save, a list of the configurations saved as
 * .slc files in the application folder, and a log pane. Each list row keeps its configuration
 * number in the name column's UserRole data. Save, Open, Delete and LoadLog turn that number into
 * file names such as "<folder><number>.slc" and ".log". Document hints drive the page: the start
 * and stop of a run toggle actions_ and the buttons, the end of a run refreshes the list, and
 * wizard hints show one group at a time and map Next to Save, Open or Delete. Refresh rebuilds the
 * list from disk each time and restores focus by number.
 */
#include "desktop/CBackupView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "desktop/CQdEdit.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/LogText.h"
#include "desktop/PageWidgets.h"
#include "desktop/Prompts.h"
#include "desktop/WizardTasks.h"
#include "fsenum/CQnwFileFind.h"
#include "platform/FileUtil.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileNumber.h"
#include "platform/Utf.h"

#include "platform/FileUtil.h"

namespace stowline {
namespace {

// Column order matches the header labels set in the constructor.
constexpr int kNameColumn = 0;
constexpr int kTypeColumn = 1;
constexpr int kDateColumn = 2;
constexpr int kResultColumn = 3;

// The number stored by Refresh's insertRow; kRestoreRow marks the wizard's archive row.
int64_t RowNumber(const QTreeWidgetItem* row) {
  return row->data(kNameColumn, Qt::UserRole).toLongLong();
}

// Draws the row that has the focus as selected, so the choice stays visible
// while the list has no keyboard focus.
class FocusedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // Only the row and parent are compared, not the column, so every cell of the current row is
  // drawn selected.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    auto* view = qobject_cast<const QAbstractItemView*>(option->widget);
    if (view != nullptr && view->currentIndex().row() == index.row() &&
        view->currentIndex().parent() == index.parent())
      option->state |= QStyle::State_Selected | QStyle::State_Active;
  }
};

// One list line, read from one .slc file; number is the sort key and the value written back as the
// row's UserRole data.
struct ConfigurationRow {
  int64_t number = 0;
  QString title;
  QString name;
  QString type;
  QString lastRun;
  QString result;
};

// A missing value gives an empty string, which ReadRow then replaces with a default text.
QString Text(const std::optional<std::u16string>& value) {
  return value ? QString::fromStdU16String(*value) : QString();
}

ConfigurationRow ReadRow(const std::string& folder, const std::string& fileName,
                         const std::string& title) {
  ConfigurationRow row;
  // The file title is parsed as the configuration number, the same number Save and Delete use as
  // the file's base name.
  row.number = ParseProfileNumber(title);
  row.title = QString::fromStdString(title);
  ProfileDocument file = ProfileFile::Load(folder + fileName);
  row.name = Text(file.Get(u"Settings", u"1098"));
  if (row.name.isEmpty()) row.name = QStringLiteral("???");
  std::optional<std::u16string> date = file.Get(u"LastRun", u"Date");
  // A missing or empty date reads "Never"; a stored value is parsed as seconds since the epoch and
  // shown as local time.
  if (date && !date->empty()) {
    int64_t seconds = ParseProfileNumber(Utf16ToUtf8(*date));
    row.lastRun =
        QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  } else {
    row.lastRun = QCoreApplication::translate("stowline::CBackupView", "Never");
  }
  row.result = Text(file.Get(u"LastRun", u"Result"));
  if (row.result.isEmpty()) row.result = QCoreApplication::translate("stowline::CBackupView", "Not available");
  std::optional<std::u16string> incremental = file.Get(u"Settings", u"1057");
  // Any nonzero value marks the configuration incremental; a missing or zero value means Full.
  bool isIncremental = incremental && ParseProfileNumber(Utf16ToUtf8(*incremental)) != 0;
  row.type = isIncremental ? QCoreApplication::translate("stowline::CBackupView", "Incremental")
                           : QCoreApplication::translate("stowline::CBackupView", "Full");
  return row;
}

// The saved configurations, by number (then file name) so the list is the
// same on every file system.
std::vector<ConfigurationRow> ListConfigurations(const std::string& folder) {
  std::vector<ConfigurationRow> rows;
  CQnwFileFind find;
  // The pattern is appended directly to folder, so folder must end with a path separator, as
  // AppFolder() is also used in Delete.
  bool more = find.FindFile(folder + "*.slc");
  while (more) {
    // more is updated before the entry is read, so the entry fetched by the call that returns
    // false is still handled before the loop ends.
    more = find.FindNextFile();
    if (find.IsDots() || find.IsDirectory() || find.GetFileTitle() == "~temporary~") continue;
    rows.push_back(ReadRow(folder, find.GetFileName(), find.GetFileTitle()));
  }
  // Equal numbers fall back to the title, so the order does not depend on the enumeration order.
  std::sort(rows.begin(), rows.end(), [](const ConfigurationRow& a, const ConfigurationRow& b) {
    return a.number != b.number ? a.number < b.number : a.title < b.title;
  });
  return rows;
}

}  // namespace

CBackupView::CBackupView(CStowlineDoc* document, QWidget* parent)
    : CSLFormView(document, kDialogId, parent) {
  auto* layout = new QVBoxLayout(this);

  saveGroup_ = NumberedGroup(tr("Save current configuration"), 1139, this);
  auto* saveRow = new QHBoxLayout(saveGroup_);
  nameLabel_ = new QLabel(tr("Name:"), saveGroup_);
  SetControlId(nameLabel_, 1141);
  name_ = new CQdEdit(kNameId, saveGroup_);
  name_->setMaxLength(100);
  nameLabel_->setBuddy(name_);
  save_ = NumberedButton(tr("&Save"), kSaveId, saveGroup_);
  saveRow->addWidget(nameLabel_);
  saveRow->addWidget(name_, 1);
  saveRow->addWidget(save_);
  layout->addWidget(saveGroup_);

  listGroup_ = NumberedGroup(tr("Saved configurations"), 1140, this);
  auto* listBox = new QVBoxLayout(listGroup_);
  list_ = NewReportList(kListId, listGroup_);
  list_->setAccessibleName(tr("Saved configurations"));
  list_->setItemDelegate(new FocusedRowDelegate(list_));
  list_->setHeaderLabels({tr("Name"), tr("Type"),
                          tr("Last run date"), tr("Last run result")});
  // Starting widths; Refresh then fits the type, date and result columns to their contents.
  for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, 100);
  listBox->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  open_ = NumberedButton(tr("&Open"), kOpenId, listGroup_);
  delete_ = NumberedButton(tr("&Delete"), kDeleteId, listGroup_);
  refresh_ = NumberedButton(tr("&Refresh"), kRefreshId, listGroup_);
  // Kept for the form's numbering; never shown.
  QPushButton* restart = NumberedButton(tr("Restart"), 1109, listGroup_);
  QPushButton* stop = NumberedButton(tr("Stop"), 1110, listGroup_);
  restart->hide();
  stop->hide();
  // Open and Delete wait for a current row; OnCurrentRowChanged enables them.
  open_->setEnabled(false);
  delete_->setEnabled(false);
  buttons->addWidget(open_);
  buttons->addWidget(delete_);
  buttons->addWidget(refresh_);
  buttons->addStretch(1);
  listBox->addLayout(buttons);
  layout->addWidget(listGroup_, 1);

  logGroup_ = NumberedGroup(tr("Backup log"), 1174, this);
  log_ = NewLogPane(logGroup_, kLogId);
  layout->addWidget(logGroup_, 1);

  // In the wizard these buttons are hidden, and the wizard's Next hint runs Save, Open or Delete
  // instead.
  if (IsWizardMode()) {
    for (QPushButton* b : {open_, delete_, refresh_, save_}) b->hide();
  }

  connect(save_, &QPushButton::clicked, this, &CBackupView::Save);
  connect(open_, &QPushButton::clicked, this, &CBackupView::Open);
  connect(delete_, &QPushButton::clicked, this, &CBackupView::Delete);
  // A lambda picks the Refresh overload, which a member pointer could not name unambiguously.
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(false); });
  connect(list_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { OnCurrentRowChanged(current); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!IsWizardMode()) Open();
  });
  WatchValueControls();
}

void CBackupView::SetDefaults() { name_->clear(); }

void CBackupView::OnInitialUpdate() {
  // Whether the view was initialised is taken before the base handler runs; the list is read from
  // disk only when it was not.
  const bool first = !IsInitialised();
  CSLFormView::OnInitialUpdate();
  actions_ = true;
  save_->setEnabled(true);
  if (first) Refresh(false);
}

void CBackupView::OnUpdate(ViewHint hint, const HintArgument& argument) {
  CSLFormView::OnUpdate(hint, argument);
  CStowlineDoc* doc = GetDocument();
  switch (hint) {
    case HintCollect:
      // A failed check vetoes the save through the document's saveAllowed flag.
      if (!CheckBeforeSaving()) doc->saveAllowed = false;
      break;
    case HintSaveNamed:
    case HintAskName:
      Save();
      break;
    case HintShowManager:
      list_->setFocus();
      break;
    case HintRunEnded:
      Refresh(true);
      break;
    case HintWizardStep:
      ShowWizardStep(doc->wizardStep);
      break;
    case HintWizardNext:
      // Next on the create task's name step saves; on the list step Delete runs for the delete
      // task, and Open runs for every task except create.
      if (doc->wizardStep == StepName && doc->wizardTask == TaskCreate) {
        Save();
      } else if (doc->wizardStep == StepList) {
        if (doc->wizardTask == TaskDelete)
          Delete();
        else if (doc->wizardTask != TaskCreate)
          Open();
      } else if (doc->wizardStep == StepRestoreSource && doc->wizardTask == TaskRestore &&
                 doc->restoreFromArchive) {
        // Only a restore straight from an archive chooses among archives; a
        // configuration's restore keeps its list of dates.
        doc->SendMessage(WM_LIST_ARCHIVES);
      }
      break;
    case HintSuggestName:
      name_->setText(NameFromPattern(argument.text));
      break;
    case HintRunStarted:
      // While a run is going, nothing can be opened, deleted or saved.
      actions_ = false;
      open_->setEnabled(false);
      delete_->setEnabled(false);
      save_->setEnabled(false);
      break;
    case HintRunStopped:
      actions_ = true;
      save_->setEnabled(true);
      // The current row decides again whether Open and Delete are enabled.
      OnCurrentRowChanged(list_->currentItem());
      break;
    case HintConfigSelected:
      // Sent by Open and by Refresh after a run, so the log pane follows the chosen configuration.
      LoadLog(argument.number);
      break;
    default:
      break;
  }
}

QString CBackupView::NameFromPattern(const QString& pattern) {
  QString name = pattern;
  for (QChar c : QStringLiteral("/:*?\"<>|-")) name.remove(c);
  // Matched case-sensitively, so "\MM" and "\mm" are separate placeholders. Example: "Backup
  // \YYYY-\MM" loses "-", then "\YYYY" and "\MM", and leaves "Backup ", which is trimmed to
  // "Backup".
  for (const char* placeholder : {"\\YYYY", "\\MM", "\\DD", "\\hh", "\\mm", "\\ss"})
    name.remove(QLatin1String(placeholder), Qt::CaseSensitive);
  // Any other backslash goes too, so "\x" leaves "x".
  name.remove(QLatin1Char('\\'));
  // Two blanks in a row are removed together rather than merged, so "Daily  copy" becomes
  // "Dailycopy".
  name.replace(QStringLiteral("  "), QString());
  // A placeholder at the end leaves its blank behind ("Backup \YYYY").
  return name.trimmed();
}

QTreeWidgetItem* CBackupView::RowWithName(const QString& name) const {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list_->topLevelItem(i);
    // The archive row never counts as a name, and names match regardless of case, so "Daily" and
    // "daily" clash.
    if (RowNumber(row) != kRestoreRow &&
        row->text(kNameColumn).compare(name, Qt::CaseInsensitive) == 0)
      return row;
  }
  return nullptr;
}

QTreeWidgetItem* CBackupView::RowWithNumber(int64_t number) const {
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (RowNumber(list_->topLevelItem(i)) == number) return list_->topLevelItem(i);
  return nullptr;
}

void CBackupView::Refresh(bool afterRun) {
  QTreeWidgetItem* focused = list_->currentItem();
  const bool remembered = focused != nullptr;
  // Without a current row the number is not used, because remembered is false.
  const int64_t number = remembered ? RowNumber(focused) : kRestoreRow;
  list_->clear();

  // Each row is inserted at the top, so the list shows the configurations from the highest number
  // down, and the archive row, inserted first, ends up last.
  auto insertRow = [this](const QStringList& texts, int64_t n) {
    auto* row = new QTreeWidgetItem(texts);
    row->setData(kNameColumn, Qt::UserRole, qint64(n));
    list_->insertTopLevelItem(0, row);
  };
  if (IsWizardMode() && GetDocument()->wizardTask == TaskRestore)
    insertRow({tr("- Restore directly from backup archive -")}, kRestoreRow);
  // Recomputed from disk on each refresh; Save numbers a new configuration one past it. For
  // example, files 1, 2 and 7 make the next new one 8.
  highest_ = 0;
  for (const ConfigurationRow& c : ListConfigurations(GetDocument()->AppFolder())) {
    insertRow({c.name, c.type, c.lastRun, c.result}, c.number);
    highest_ = std::max(highest_, c.number);
  }

  if (remembered) {
    // A row that no longer exists, such as a deleted one, is simply not focused.
    if (QTreeWidgetItem* row = RowWithNumber(number)) FocusListRow(list_, row);
    if (afterRun) GetDocument()->UpdateAllViews(HintConfigSelected, HintArgument::Number(number));
  }
  list_->resizeColumnToContents(kTypeColumn);
  // A date cut short by the default width would hide the time of the run.
  list_->resizeColumnToContents(kDateColumn);
  list_->resizeColumnToContents(kResultColumn);
  if (IsWizardMode()) list_->resizeColumnToContents(kNameColumn);
}

void CBackupView::Save() {
  CStowlineDoc* doc = GetDocument();
  const QString name = name_->text();
  if (name.isEmpty()) {
    Prompts::Error(this, tr("Please enter backup name."));
    name_->setFocus();
    return;
  }
  // Nothing is written when the document has no changes, even under a new name.
  if (!doc->IsModified()) return;
  QTreeWidgetItem* row = RowWithName(name);
  int64_t number;
  if (row == nullptr) {
    // A new name gets a number past the highest seen at the last refresh.
    number = ++highest_;
  } else {
    number = RowNumber(row);
    // Only the configuration being edited may be saved over its own name.
    if (name != doc->Name()) {
      Prompts::Error(this, tr("This name is already used, please enter another one."));
      return;
    }
  }
  // An empty result from SaveConfiguration ends here without refreshing the list.
  if (doc->SaveConfiguration(QString::number(number), name, false).isEmpty()) return;
  Refresh(false);
  FocusListRow(list_, RowWithNumber(number));
}

bool CBackupView::CheckBeforeSaving() {
  CStowlineDoc* doc = GetDocument();
  const bool wizard = IsWizardMode();
  // A name is required outside the wizard, and on its name step, unless the document is saved
  // temporarily.
  if ((!wizard || doc->wizardStep == StepName) && name_->text().isEmpty() && !doc->temporarySave) {
    Prompts::Error(this, tr("Please enter backup name."));
    return false;
  }
  // In the wizard's create task any existing name is rejected, while Save accepts the open
  // document's own name.
  if (wizard && doc->wizardTask == TaskCreate && doc->wizardStep == StepName &&
      RowWithName(name_->text()) != nullptr) {
    Prompts::Error(this, tr("This name is already used, please enter another one."));
    return false;
  }
  const int task = doc->wizardTask;
  // Tasks that act on an existing configuration need a selected row.
  if (wizard && doc->wizardStep == StepList &&
      (task == TaskModify || task == TaskDelete || task == TaskExecute) &&
      list_->currentItem() == nullptr) {
    Prompts::Error(this, tr("Please select a backup configuration."));
    return false;
  }
  return true;
}

void CBackupView::Open() {
  QTreeWidgetItem* row = list_->currentItem();
  if (row == nullptr) return;
  const int64_t number = RowNumber(row);
  CStowlineDoc* doc = GetDocument();
  // The wizard's status task loads nothing; it only broadcasts the number so the log is shown.
  if (!(IsWizardMode() && doc->wizardTask == TaskStatus)) {
    if (number == kRestoreRow) {
      // The archive row switches the document to archive mode without loading a configuration.
      doc->restoreFromArchive = true;
    } else {
      doc->restoreFromArchive = false;
      if (!IsWizardMode() && doc->IsModified()) {
        int answer = Prompts::Message(
            this, tr("Document has been modified. Save changes?"),
            QStringLiteral("Stowline"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
        // Yes saves first, and a document still modified afterwards stops the open; any answer
        // other than Yes or No cancels.
        if (answer == QMessageBox::Yes) {
          Save();
          if (doc->IsModified()) return;
        } else if (answer != QMessageBox::No) {
          return;
        }
      }
      // On a failed load the list is re-read from disk.
      if (!doc->LoadConfiguration(QString::number(number))) {
        Refresh(false);
        return;
      }
      // The name field follows the loaded document's name.
      if (name_->text() != doc->Name()) name_->setText(doc->Name());
    }
  }
  doc->UpdateAllViews(HintConfigSelected, HintArgument::Number(number));
}

void CBackupView::Delete() {
  QTreeWidgetItem* row = list_->currentItem();
  if (row == nullptr || RowNumber(row) == kRestoreRow) return;
  const int64_t number = RowNumber(row);
  const QString name = row->text(kNameColumn);
  int answer = Prompts::Message(this, tr("Are you sure?"), QStringLiteral("Stowline"),
                                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  CStowlineDoc* doc = GetDocument();
  // The configuration, its backup log and its restore log all share the number as their base name.
  const std::string base = doc->AppFolder() + std::to_string(number);
  for (const char* suffix : {".slc", ".log", "_restore.log"}) RemoveFile(base + suffix);
  doc->SendMessage(WM_SERVICE_RESTART);
  // The open document is matched by exact name here, unlike the case-blind RowWithName.
  if (name == doc->Name()) {
    doc->SetModifiedFlag(false);
    doc->SendCommand(CmdNew);
  }
  Refresh(false);
}

void CBackupView::OnCurrentRowChanged(QTreeWidgetItem* current) {
  // actions_ keeps both buttons disabled during a run even when a row is picked.
  open_->setEnabled(current != nullptr && actions_);
  delete_->setEnabled(current != nullptr && actions_);
  if (current != nullptr) LoadLog(RowNumber(current));
}

void CBackupView::LoadLog(int64_t number) {
  log_->setPlainText(ReadLogText(QString::fromStdString(GetDocument()->AppFolder()) +
                                 QString::number(number) + ".log"));
}

void CBackupView::ShowWizardStep(int step) {
  // Steps other than these three hide the whole page.
  const bool shown = step == StepList || step == StepName || step == StepBackupLog;
  setVisible(shown);
  if (!shown) return;
  saveGroup_->setVisible(step == StepName);
  listGroup_->setVisible(step == StepList);
  logGroup_->setVisible(step == StepBackupLog);
  if (step == StepList) {
    Refresh(false);  // the restore task adds its own row
    // With no current row the top row is focused, which is the highest-numbered configuration.
    if (list_->currentItem() == nullptr && list_->topLevelItemCount() > 0)
      FocusListRow(list_, list_->topLevelItem(0));
    list_->setFocus();
  }
}

}  // namespace stowline
