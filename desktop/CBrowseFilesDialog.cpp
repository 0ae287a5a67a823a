/*
 * Dialog that lists one backup date's members as a checkable tree and hands the checked paths and
 * a target folder to its owner. The constructor starts the listing on a worker thread, and
 * OnListed installs the built index in the model and enables search. Each pause in typing starts a
 * search on another thread against the same shared, read-only index. A generation counter drops
 * the results of searches that newer text has overtaken. Restore emits restoreRequested with the
 * selection and closes the dialog.
 */
#include "desktop/CBrowseFilesDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <thread>

#include "desktop/BackupTreeIndex.h"
#include "desktop/BackupTreeModel.h"
#include "desktop/Prompts.h"
#include "engine/CZipper.h"

namespace stowline {

namespace {

// Runs `work` on a thread of its own and hands its result to `done` on the
// window's thread, if the dialog is still there then.
template <typename Result>
void OffTheWindowThread(QObject* owner, std::function<Result()> work, std::function<void(Result)> done) {
  // QPointer tracks the dialog's deletion; it is checked only in the queued call on the window's
  // thread, while the work itself always runs to its end.
  QPointer<QObject> alive(owner);
  std::thread([alive, work = std::move(work), done = std::move(done)]() mutable {
    // The result is held by a shared_ptr so the queued lambda copies only a pointer and done can
    // move the value out.
    auto result = std::make_shared<Result>(work());
    // Queued to qApp, the call runs in the window thread's event loop.
    QMetaObject::invokeMethod(
        qApp, [alive, done = std::move(done), result] {
          if (alive) done(std::move(*result));
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace

CBrowseFilesDialog::CBrowseFilesDialog(const QString& configurationPath, const QString& folder, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(tr("Browse files"));
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(tr("Search by name (wildcards * and ? work too)"));
  search_->setClearButtonEnabled(true);
  search_->setAccessibleName(tr("Search"));
  // Searching waits until the listing has arrived.
  search_->setEnabled(false);

  model_ = new BackupTreeModel(this);
  view_ = new QTreeView(this);
  view_->setModel(model_);
  view_->setUniformRowHeights(true);  // a folder of 100 000 rows scrolls without measuring each
  view_->setAlternatingRowColors(true);
  view_->header()->setStretchLastSection(false);
  view_->header()->setSectionResizeMode(BackupTreeModel::kName, QHeaderView::Stretch);
  view_->header()->resizeSection(BackupTreeModel::kSize, 90);
  view_->header()->resizeSection(BackupTreeModel::kModified, 150);
  summary_ = new QLabel(tr("Reading the backup date..."), this);

  another_ = new QRadioButton(tr("Restore to:"), this);
  another_->setChecked(true);
  folder_ = new QLineEdit(folder, this);
  folder_->setAccessibleName(tr("Restore folder"));
  chooseFolder_ = new QPushButton(QStringLiteral("..."), this);
  chooseFolder_->setAccessibleName(tr("Browse for the restore folder"));
  original_ = new QRadioButton(tr("Restore to the original location"), this);
  auto* target = new QGridLayout;
  target->addWidget(another_, 0, 0);
  target->addWidget(folder_, 0, 1);
  target->addWidget(chooseFolder_, 0, 2);
  target->addWidget(original_, 1, 0, 1, 3);

  auto* buttons = new QDialogButtonBox(this);
  restore_ = buttons->addButton(tr("Restore"), QDialogButtonBox::AcceptRole);
  // Stays disabled until something is checked; UpdateSummary enables it.
  restore_->setEnabled(false);
  buttons->addButton(QDialogButtonBox::Close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(search_);
  layout->addWidget(view_, 1);
  layout->addWidget(summary_);
  layout->addLayout(target);
  layout->addWidget(buttons);
  resize(760, 560);

  searchDelay_ = new QTimer(this);
  searchDelay_->setSingleShot(true);
  searchDelay_->setInterval(150);  // a search per pause in typing, not per key
  // Each key press restarts the 150 ms timer, so only the last pause fires a search.
  connect(search_, &QLineEdit::textChanged, searchDelay_, qOverload<>(&QTimer::start));
  connect(searchDelay_, &QTimer::timeout, this, &CBrowseFilesDialog::StartSearch);
  connect(model_, &BackupTreeModel::checksChanged, this, [this] {
    view_->viewport()->update();  // a checked folder marks its open children too
    UpdateSummary();
  });
  // The folder field and its button follow the "Restore to:" choice.
  connect(another_, &QRadioButton::toggled, folder_, &QWidget::setEnabled);
  connect(another_, &QRadioButton::toggled, chooseFolder_, &QWidget::setEnabled);
  connect(chooseFolder_, &QPushButton::clicked, this, &CBrowseFilesDialog::ChooseFolder);
  connect(buttons, &QDialogButtonBox::accepted, this, &CBrowseFilesDialog::Restore);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  StartListing(configurationPath);
}

void CBrowseFilesDialog::StartListing(const QString& configurationPath) {
  struct Listing {
    std::shared_ptr<const BackupTreeIndex> index;
    QString failure;
  };
  // The path is converted before the thread starts, so the worker touches no Qt object of the
  // dialog.
  const std::string path = configurationPath.toStdString();
  OffTheWindowThread<Listing>(
      this,
      [path] {
        FileMap files;
        CZipper lister(path);
        lister.ListBackupContents(files);
        // The failure text comes back with the index, which is built whatever the listing
        // produced.
        return Listing{BackupTreeIndex::Build(files), QString::fromStdString(lister.FailureText())};
      },
      [this](Listing listing) { OnListed(std::move(listing.index), listing.failure); });
}

void CBrowseFilesDialog::OnListed(std::shared_ptr<const BackupTreeIndex> index, const QString& failure) {
  index_ = std::move(index);
  model_->SetIndex(index_);
  listed_ = true;
  search_->setEnabled(true);
  UpdateSummary();
  // A failure replaces the file count in the summary.
  if (!failure.isEmpty()) summary_->setText(failure);
  emit listed();
  // Text typed while the listing ran is searched now, because StartSearch returned early while
  // index_ was null.
  if (!search_->text().isEmpty()) StartSearch();
}

void CBrowseFilesDialog::StartSearch() {
  if (!index_) return;
  const QString text = search_->text();
  // Every call advances the generation, clearing included, so results still pending for older text
  // are dropped.
  const int generation = ++searchGeneration_;
  if (text.isEmpty()) {
    model_->SetResults(std::nullopt);
    shownSearch_.clear();
    UpdateSummary();
    emit searched();
    return;
  }
  // The copied shared_ptr keeps the index alive for the worker whatever the dialog does meanwhile.
  auto index = index_;
  const std::string wanted = text.toStdString();
  OffTheWindowThread<std::vector<int32_t>>(
      this, [index, wanted] { return index->Search(wanted); },
      [this, generation, text](std::vector<int32_t> results) { OnSearched(generation, text, std::move(results)); });
}

void CBrowseFilesDialog::OnSearched(int generation, const QString& text, std::vector<int32_t> results) {
  if (generation != searchGeneration_) return;  // the user typed on meanwhile
  model_->SetResults(std::move(results));
  shownSearch_ = text;
  UpdateSummary();
  emit searched();
}

void CBrowseFilesDialog::UpdateSummary() {
  if (!index_) return;
  // CheckedPaths walks every node, so this costs time in proportion to the size of the date on
  // each change of checks.
  const size_t checked = model_->CheckedPaths().size();
  QString text = model_->ShowsResults()
                     ? tr("%n match(es)", nullptr, model_->ResultCount())
                     : tr("%n file(s) in this backup", nullptr, static_cast<int>(index_->FileCount()));
  if (checked > 0) text += tr(", %n checked", nullptr, static_cast<int>(checked));
  summary_->setText(text);
  restore_->setEnabled(checked > 0);
}

void CBrowseFilesDialog::ChooseFolder() {
  const QString chosen = Prompts::ChooseFolder(this, tr("Select folder:"), folder_->text());
  if (!chosen.isEmpty()) folder_->setText(chosen);
}

void CBrowseFilesDialog::Restore() {
  RestoreSelection selection;
  selection.paths = model_->CheckedPaths();
  selection.originalLocation = original_->isChecked();
  if (selection.paths.empty()) return;
  // The original location sends an empty folder.
  const QString folder = selection.originalLocation ? QString() : folder_->text().trimmed();
  if (!selection.originalLocation && folder.isEmpty()) {
    Prompts::Error(this, tr("Please choose the folder to restore into."));
    return;
  }
  // Emitted before accept, so the receiver acts while the dialog is still open.
  emit restoreRequested(selection, folder);
  accept();
}

}  // namespace stowline
