/*
 * Fills the restore page from document notifications and hands the chosen restore point back to
 * the document. The list has two modes, switched by SetColumns. In one it shows the backup dates
 * read from the configuration file (HintConfigPath), and each date row keeps its start time in
 * item data. In the other it shows archive names with their sizes (HintArchivesListed). The stored
 * point goes out through CustomValue and comes in through SetCustomValue. Because a value may
 * arrive before the list is filled, it is held in pendingPoint_ until ApplyPendingPoint finds rows
 * to match. The target edit copies its text, without trailing slashes, into the document's
 * restoreTarget.
 */
#include "desktop/CRestoreView.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/ConfigFile.h"
#include "desktop/CQdEdit.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/LogText.h"
#include "desktop/PageWidgets.h"
#include "desktop/Prompts.h"
#include "desktop/WizardTasks.h"
#include "platform/Utf.h"

namespace stowline {
namespace {

// Start time in seconds since the epoch; kHasTimeRole marks date rows, so archive rows, which have
// no time, are matched and stored by their text.
constexpr int kStartTimeRole = Qt::UserRole;
constexpr int kHasTimeRole = Qt::UserRole + 1;

// The text before the last "/", or "" when there is none.
std::string Parent(const std::string& path) {
  // "/a" gives "" rather than "/"; CommonParent puts the root back.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

CRestoreView::CRestoreView(CStowlineDoc* document, QWidget* parent)
    : CSLFormView(document, kDialogId, parent) {
  auto* layout = new QVBoxLayout(this);

  targetGroup_ = NumberedGroup(tr("Target directory"), 1194, this);
  auto* targetRow = new QHBoxLayout(targetGroup_);
  targetLabel_ = new QLabel(tr("Restore to:"), targetGroup_);
  SetControlId(targetLabel_, 1195);
  targetLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  target_ = new CQdEdit(kTargetId, targetGroup_);
  targetLabel_->setBuddy(target_);
  browse_ = NumberedButton(QStringLiteral("..."), kBrowseId, targetGroup_);
  browse_->setAccessibleName(tr("Browse for the target folder"));
  // Room for three times the "..." text plus one line height of padding.
  browse_->setMaximumWidth(3 * browse_->fontMetrics().horizontalAdvance(QStringLiteral("...")) +
                           browse_->fontMetrics().height());
  targetRow->addWidget(targetLabel_);
  targetRow->addWidget(target_, 1);
  targetRow->addWidget(browse_);
  layout->addWidget(targetGroup_);

  listGroup_ = NumberedGroup(tr("Backup dates"), 1193, this);
  auto* listBox = new QVBoxLayout(listGroup_);
  list_ = NewReportList(kListId, listGroup_);
  SetColumns(false);
  listBox->addWidget(list_, 1);
  restore_ = NumberedButton(tr("Restore"), kRestoreId, listGroup_);
  browseFiles_ = new QPushButton(IsWizardMode() ? tr("Choose files...") : tr("Browse files..."), listGroup_);
  browseFiles_->setToolTip(tr("Restore chosen files or folders of the selected date"));
  auto* restoreRow = new QHBoxLayout;
  restoreRow->addStretch(1);
  restoreRow->addWidget(browseFiles_);
  restoreRow->addWidget(restore_);
  listBox->addLayout(restoreRow);
  layout->addWidget(listGroup_, 1);

  logGroup_ = NumberedGroup(tr("Restore log"), 1197, this);
  log_ = NewLogPane(logGroup_, kLogId);
  layout->addWidget(logGroup_, 1);

  // In the wizard the run page sends the restore command, so this button is hidden.
  if (IsWizardMode()) restore_->hide();

  connect(browse_, &QPushButton::clicked, this, &CRestoreView::Browse);
  connect(restore_, &QPushButton::clicked, this,
          [this] { GetDocument()->SendCommand(CmdRestore); });
  connect(browseFiles_, &QPushButton::clicked, this, [this] { GetDocument()->SendCommand(CmdBrowseFiles); });
  // The frame checks for existing files against this copy.
  connect(target_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Trailing slashes are removed: "/home/u/" becomes "/home/u", and "/" becomes "".
    QString folder = text;
    while (folder.endsWith('/')) folder.chop(1);
    GetDocument()->restoreTarget = folder;
  });
  // Called last, after every numbered control exists, because it connects only the children
  // present at that moment.
  WatchValueControls();
}

void CRestoreView::SetDefaults() {
  target_->clear();
  list_->clear();
  SetColumns(false);
  // Drops any point not yet applied, so it cannot select a row in the next configuration's list.
  pendingPoint_.reset();
}

void CRestoreView::SetColumns(bool archives) {
  list_->setColumnCount(2);
  if (archives) {
    list_->setHeaderLabels({tr("Archive name"), tr("Size")});
    list_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    listGroup_->setTitle(tr("Backup files"));
  } else {
    list_->setHeaderLabels({tr("Date"), tr("Status")});
    list_->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    listGroup_->setTitle(tr("Backup dates"));
  }
  list_->setAccessibleName(listGroup_->title());
  list_->setColumnWidth(0, 150);
  list_->setColumnWidth(1, 100);
}

void CRestoreView::OnUpdate(ViewHint hint, const HintArgument& argument) {
  CSLFormView::OnUpdate(hint, argument);
  CStowlineDoc* doc = GetDocument();
  switch (hint) {
    case HintCollect:
      // The wizard's point step cannot move on without a selected row; clearing saveAllowed
      // refuses the step after saying why.
      if (IsWizardMode() && doc->wizardTask == TaskRestore && doc->wizardStep == StepRestorePoint &&
          list_->currentItem() == nullptr) {
        Prompts::Error(this, doc->restoreFromArchive ? tr("Please select a file.")
                                                     : tr("Please select a date."));
        doc->saveAllowed = false;
      }
      break;
    case HintReadSelection:
      // The selection's keys are UTF-8 paths, and the target becomes the folder that holds all of
      // them.
      if (!argument.selection.empty())
        target_->setText(QString::fromStdU16String(Utf8ToUtf16(CommonParent(argument.selection))));
      break;
    case HintWizardStep:
      ShowWizardStep(doc->wizardStep);
      break;
    case HintWizardNext:
      // On the archive step, Next passes the selected archive name to the other pages as a
      // suggested name.
      if (doc->wizardTask == TaskRestore && doc->wizardStep == StepRestorePoint &&
          doc->restoreFromArchive && list_->currentItem() != nullptr)
        doc->UpdateAllViews(HintSuggestName, HintArgument::Text(list_->currentItem()->text(0)));
      break;
    case HintRunStarted:
      restore_->setEnabled(false);
      browseFiles_->setEnabled(false);
      break;
    case HintRunStopped:
      restore_->setEnabled(true);
      browseFiles_->setEnabled(true);
      break;
    case HintConfigPath:
      FillDates(argument.text);
      break;
    case HintConfigSelected:
      LoadLog(argument.number);
      break;
    case HintArchivesListed:
      FillArchives(argument.archives);
      break;
    default:
      break;
  }
}

// Starts from the first path's parent, then for each further path shortens whichever of path and
// candidate is longer until the two are equal. With "/a/b/x" and "/a/c/y": the candidate is
// "/a/b", the path goes "/a/c" then "/a", the candidate drops to "/a", and they meet.
std::string CRestoreView::CommonParent(const std::map<std::string, std::string>& selection) {
  if (selection.empty()) return {};
  auto it = selection.begin();
  const bool absolute = !it->first.empty() && it->first[0] == '/';
  std::string candidate = Parent(it->first);
  for (++it; it != selection.end(); ++it) {
    std::string path = it->first;
    // Folder names are case-sensitive here.
    while (path != candidate) {
      if (path.size() >= candidate.size())
        path = Parent(path);
      else
        candidate = Parent(candidate);
    }
  }
  // Absolute paths that share only the root meet at "": {"/a/x", "/b/y"} reduces both to "" and
  // returns "/".
  return candidate.empty() && absolute ? "/" : candidate;
}

QString CRestoreView::GroupedSize(uint64_t bytes) {
  QString digits = QString::number(bytes);
  // Blanks are inserted from the right: "1234567" becomes "1234 567" and then "1 234 567"; i > 0
  // keeps "123456" from getting a leading blank.
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
  return digits;
}

QString CRestoreView::DateText(int64_t seconds) {
  const QLocale locale = QLocale::system();
  const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds);
  // The long time format with its seconds, without the zone name.
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  // Removing 't' drops the time zone from the format, and trimmed() removes the blank it leaves.
  timeFormat.remove(QLatin1Char('t'));
  return locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(time.time(), timeFormat.trimmed());
}

void CRestoreView::FillDates(const QString& configurationPath) {
  // The selected row is remembered by its date text, so re-reading the same configuration keeps
  // the user's choice; the string is null when no row is selected.
  const QString remembered =
      list_->currentItem() != nullptr ? list_->currentItem()->text(0) : QString();
  list_->clear();
  SetColumns(false);
  // A configuration whose base name is "-1" lists no dates.
  if (QFileInfo(configurationPath).completeBaseName() != QStringLiteral("-1")) {
    for (const auto& [start, result] :
         ConfigFile::ReadBackupDates(configurationPath.toStdString())) {
      auto* row = new QTreeWidgetItem({DateText(start), QString::fromStdString(result)});
      row->setData(0, kStartTimeRole, qint64(start));
      row->setData(0, kHasTimeRole, true);
      // Inserting at the top reverses the order ReadBackupDates returns, so its last date is shown
      // first.
      list_->insertTopLevelItem(0, row);
    }
  }
  // By default the top row gets focus; when a row was remembered, only a row with the same text
  // (ignoring case) gets focus, and otherwise none does.
  QTreeWidgetItem* focus = list_->topLevelItemCount() > 0 ? list_->topLevelItem(0) : nullptr;
  if (!remembered.isNull()) {
    focus = nullptr;
    for (int i = 0; i < list_->topLevelItemCount() && focus == nullptr; ++i)
      if (list_->topLevelItem(i)->text(0).compare(remembered, Qt::CaseInsensitive) == 0)
        focus = list_->topLevelItem(i);
  }
  if (focus != nullptr) FocusListRow(list_, focus);
  // A pending stored point overrides the remembered or default row.
  ApplyPendingPoint();
  list_->resizeColumnToContents(1);
}

void CRestoreView::FillArchives(const std::vector<CArchiveInfo>& archives) {
  list_->clear();
  SetColumns(true);
  for (const CArchiveInfo& archive : archives) {
    auto* row =
        new QTreeWidgetItem({QString::fromStdString(archive.name), GroupedSize(archive.size)});
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // Archives are also inserted at the top, which reverses the given order.
    list_->insertTopLevelItem(0, row);
  }
  ApplyPendingPoint();
}

bool CRestoreView::CustomValue(int id, QString& value) const {
  if (id != kListId) return false;
  const QTreeWidgetItem* row = list_->currentItem();
  if (row == nullptr) {
    value = QString();
    return true;
  }
  // Archive rows and rows without a time give their text; date rows give their start time as
  // decimal seconds, and a start of 0 is replaced by the current time.
  if (GetDocument()->restoreFromArchive || !row->data(0, kHasTimeRole).toBool()) {
    value = row->text(0);
    return true;
  }
  int64_t start = row->data(0, kStartTimeRole).toLongLong();
  if (start == 0) start = QDateTime::currentSecsSinceEpoch();
  value = QString::number(start);
  return true;
}

bool CRestoreView::SetCustomValue(int id, const QString& value) {
  if (id != kListId) return false;
  // The list is filled after the values are loaded; the point waits for it.
  pendingPoint_ = value;
  // Applied at once when the list already has rows; otherwise it waits for FillDates or
  // FillArchives.
  ApplyPendingPoint();
  return true;
}

void CRestoreView::ApplyPendingPoint() {
  // An empty list keeps the point waiting; once rows exist, the point is tried once and dropped
  // even if nothing matches.
  if (!pendingPoint_ || list_->topLevelItemCount() == 0) return;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list_->topLevelItem(i);
    // A date row with start 1700000000 matches the text "1700000000"; an archive row matches by
    // its name.
    const bool match =
        row->data(0, kHasTimeRole).toBool()
            ? QString::number(row->data(0, kStartTimeRole).toLongLong()) == *pendingPoint_
            : row->text(0) == *pendingPoint_;
    if (match) {
      FocusListRow(list_, row);
      break;
    }
  }
  pendingPoint_.reset();
}

void CRestoreView::Browse() {
  const QString folder =
      Prompts::ChooseFolder(this, tr("Select folder:"), target_->text());
  if (!folder.isEmpty()) target_->setText(folder);
}

void CRestoreView::LoadLog(int64_t number) {
  // -1 stands for the temporary configuration; 7 gives "7_restore.log", appended to the
  // application folder.
  const QString name = number == -1 ? QStringLiteral("~temporary~") : QString::number(number);
  log_->setPlainText(
      ReadLogText(QString::fromStdString(GetDocument()->AppFolder()) + name + "_restore.log"));
}

// On any other step the whole page is hidden, and each shown step displays only its own group.
void CRestoreView::ShowWizardStep(int step) {
  const bool shown = step == StepRestorePoint || step == StepRestoreTarget || step == StepRestoreLog;
  setVisible(shown);
  if (!shown) return;
  listGroup_->setVisible(step == StepRestorePoint);
  targetGroup_->setVisible(step == StepRestoreTarget);
  logGroup_->setVisible(step == StepRestoreLog);
  if (step == StepRestoreTarget) {
    // On reaching the target step a point is always selected, falling back to the top row when the
    // user chose none.
    if (list_->currentItem() == nullptr && list_->topLevelItemCount() > 0)
      FocusListRow(list_, list_->topLevelItem(0));
    setFocus();
  }
}

}  // namespace stowline
