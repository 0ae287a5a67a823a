/*
 * Lets the user browse the folders of an FTP server and pick one. SetStart parses the typed
 * location into server, start folder and login, and returns false after showing an error. DoModal
 * uses what SetStart stored, so it must come after a successful SetStart. DoModal logs in through
 * Probe and shows a tree whose root item is the typed location. Each expansion lists that folder
 * on a worker under a connecting dialog and reuses one session across listings; the listing made
 * at login fills the root. accept joins the names from the current item up to the root into path_.
 */
#include "desktop/CQnwFTPBrowser.h"

#include <openssl/crypto.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/CConnectingDialog.h"
#include "desktop/ControlId.h"
#include "desktop/FtpFolderProbe.h"
#include "desktop/Prompts.h"
#include "targets/FtpSession.h"

namespace stowline {

CQnwFTPBrowser::CQnwFTPBrowser(std::string appFolder, QWidget* parent)
    : QDialog(parent), appFolder_(std::move(appFolder)), tree_(new QTreeWidget(this)) {
  setWindowTitle(tr("Select FTP folder"));
  setSizeGripEnabled(true);
  setMinimumSize(250, 250);
  SetControlId(tree_, 1178);
  tree_->setAccessibleName(tr("FTP folders"));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  // Sorting is on, so new items land in name order. AddFolders also sorts each listed folder's
  // children explicitly.
  tree_->setSortingEnabled(true);
  tree_->sortByColumn(0, Qt::AscendingOrder);
  serverIcon_ = QIcon::fromTheme(QStringLiteral("network-server"),
                                 style()->standardIcon(QStyle::SP_DriveNetIcon));
  folderIcon_ = QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon));
  connect(tree_, &QTreeWidget::itemExpanded, this, &CQnwFTPBrowser::OnItemExpanded);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
  SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &CQnwFTPBrowser::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CQnwFTPBrowser::reject);

  // The tree takes every extra pixel; the buttons stay at the bottom right.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_, 1);
  layout->addWidget(buttons);
  resize(360, 420);
}

CQnwFTPBrowser::~CQnwFTPBrowser() {
  // The password should not outlive the dialog in freed memory.
  OPENSSL_cleanse(password_.data(), password_.size());
}

bool CQnwFTPBrowser::SetStart(const QString& text, const QString& user, const QString& password) {
  // A path of this computer ("/home/...", "//share") is no FTP location.
  if (text.startsWith(QLatin1Char('/')) || text.startsWith(QStringLiteral("\\\\"))) {
    Prompts::Error(parentWidget(), tr("Invalid server name"));
    return false;
  }
  user_ = user.toStdString();
  // The previous password is wiped before its buffer is replaced.
  OPENSSL_cleanse(password_.data(), password_.size());
  password_ = password.toStdString();
  QString t = text;
  if (t.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive)) t.remove(0, 6);
  t.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (t.endsWith(QLatin1Char('/'))) t.chop(1);
  qsizetype slash = t.indexOf(QLatin1Char('/'));
  server_ = slash < 0 ? t : t.left(slash);
  // folder_ always starts with "/", which Connect and RemotePath rely on.
  folder_ = QLatin1Char('/') + (slash < 0 ? QString() : t.mid(slash + 1));
  path_ = t;
  if (server_.isEmpty()) {
    Prompts::Error(parentWidget(), tr("Server cannot be empty"));
    return false;
  }
  // "C:\Backup" and other texts whose server part is no host name.
  if (!ParseFtpHost(server_.toStdString(), address_) || HasControlCharacter(folder_.toStdString())) {
    Prompts::Error(parentWidget(), tr("Invalid server name"));
    return false;
  }
  return true;
}

// Returns Rejected without showing the dialog when the first login or listing fails.
int CQnwFTPBrowser::DoModal() {
  if (!Connect()) return QDialog::Rejected;
  // opened_ must be set before the root is expanded. That expansion runs OnItemExpanded, which
  // fills the root from the login listing.
  opened_ = true;
  tree_->clear();
  auto* root = new QTreeWidgetItem(tree_, QStringList(path_));
  root->setIcon(0, serverIcon_);
  root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  root->setExpanded(true);
  int result = Prompts::Exec(*this);
  opened_ = false;
  // Dropping the session after the dialog closes means a later DoModal logs in afresh.
  session_.reset();
  return result;
}

bool CQnwFTPBrowser::Connect() {
  std::string folder = folder_.toStdString();
  // Server folders are listed with a trailing slash, as RemotePath also produces. folder_ is never
  // empty after SetStart, so back() has a character.
  if (folder.back() != '/') folder += '/';
  QString reason;
  if (Probe(folder, rootEntries_, reason)) {
    rootListed_ = true;
    return true;
  }
  // An empty reason means the user cancelled, and no error is shown.
  if (!reason.isEmpty())
    Prompts::Error(parentWidget(),
                   tr("Connection failed. Additional information:\n") + reason.left(1024));
  return false;
}

// Runs one listing on a worker under the connecting dialog. If session_ exists, it lists through
// it; otherwise it opens a new session that lists folder at login. Returns whether the folder was
// listed, with the failure text in reason. On cancel it returns false with reason empty.
bool CQnwFTPBrowser::Probe(const std::string& folder, std::vector<FtpListEntry>& entries,
                           QString& reason) {
  // The worker owns what it touches: a cancelled listing may run on a while.
  struct Outcome {
    std::shared_ptr<FtpSession> session;
    std::vector<FtpListEntry> entries;
    QString reason;
    bool listed = false;
  };
  auto outcome = std::make_shared<Outcome>();
  // The session is handed over as a shared copy, so the worker keeps it alive even if session_ is
  // reset meanwhile.
  outcome->session = session_;
  bool answered = CConnectingDialog::Run(
      isVisible() ? this : parentWidget(), CConnectingDialog::ConnectingTo(server_),
      [outcome, appFolder = appFolder_, address = address_, folder, user = user_,
       password = password_](const CConnectingDialog::Flag& stop) mutable {
        if (outcome->session) {
          // The stop flag lets a cancel in the dialog interrupt a listing on the reused session.
          outcome->session->SetStopFlag(stop);
          outcome->listed = FtpFolderProbe::List(*outcome->session, folder, outcome->entries,
                                                 outcome->reason);
        } else {
          outcome->session = FtpFolderProbe::Open(appFolder, address, folder, user, password,
                                                  outcome->entries, outcome->reason, stop);
          outcome->listed = outcome->session != nullptr;
        }
        // Wipes the worker's own copy of the password once it is no longer needed.
        OPENSSL_cleanse(password.data(), password.size());
      });
  reason.clear();
  if (!answered) {
    // The session is busy with the abandoned request: the next listing logs in afresh.
    session_.reset();
    return false;
  }
  // A session opened by the worker becomes the one later listings reuse.
  session_ = outcome->session;
  entries = std::move(outcome->entries);
  reason = outcome->reason;
  return outcome->listed;
}

// Builds the server path of an item from folder_ and the names below the root, always ending in
// "/". For example, folder_ "/pub" with child "x" gives "/pub/x/". folder_ "/" with "a", "b" gives
// "//a/b/", trimmed to "/a/b/". The root alone gives "/pub/" or "/".
std::string CQnwFTPBrowser::RemotePath(const QTreeWidgetItem* item) const {
  QStringList names;
  for (const QTreeWidgetItem* i = item; i != nullptr && i->parent() != nullptr; i = i->parent())
    names.prepend(i->text(0));
  QString path = folder_ + QLatin1Char('/') + names.join(QLatin1Char('/'));
  if (!names.isEmpty()) path += QLatin1Char('/');
  if (path.startsWith(QStringLiteral("//"))) path.remove(0, 1);
  return path.toStdString();
}

void CQnwFTPBrowser::OnItemExpanded(QTreeWidgetItem* item) {
  // Expansions outside DoModal have no session to list through and are ignored.
  if (!opened_) return;
  std::vector<FtpListEntry> entries;
  if (item->parent() == nullptr && rootListed_) {
    // The start folder was listed at login; that listing serves once.
    entries = std::move(rootEntries_);
    rootListed_ = false;
  } else {
    QString reason;
    // A folder that cannot be listed simply shows no children; a cancelled
    // listing leaves the folder closed, as it was.
    if (!Probe(RemotePath(item), entries, reason) && reason.isEmpty()) {
      // Signals are blocked so collapsing the item raises no expand or collapse handling of its
      // own.
      QSignalBlocker quiet(tree_);
      item->setExpanded(false);
      return;
    }
  }
  // Placeholder or stale children are replaced by the fresh listing. After a failed listing with a
  // reason the list is empty, so the folder shows no children.
  qDeleteAll(item->takeChildren());
  AddFolders(item, entries);
}

// Adds only the folder entries as children. Each child shows an expand arrow until it is listed
// itself.
void CQnwFTPBrowser::AddFolders(QTreeWidgetItem* item, const std::vector<FtpListEntry>& entries) {
  bool any = false;
  for (const FtpListEntry& entry : entries) {
    if (!FtpFolderProbe::IsFolder(entry)) continue;
    auto* child = new QTreeWidgetItem(item, QStringList(QString::fromStdString(entry.name)));
    child->setIcon(0, folderIcon_);
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    any = true;
  }
  // The arrow stays only on a folder that really has subfolders.
  item->setChildIndicatorPolicy(any ? QTreeWidgetItem::ShowIndicator
                                    : QTreeWidgetItem::DontShowIndicator);
  item->sortChildren(0, Qt::AscendingOrder);
}

// The chosen location is the root's text followed by the names down to the current item. For
// example, root "host/pub" and child "a" give "host/pub/a". No current item gives an empty path,
// which is refused with an error.
void CQnwFTPBrowser::accept() {
  QStringList names;
  for (QTreeWidgetItem* i = tree_->currentItem(); i != nullptr; i = i->parent())
    names.prepend(i->text(0));
  QString path = names.join(QLatin1Char('/'));
  // A trailing slash is trimmed so the stored location never ends in "/".
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  if (path.isEmpty()) {
    Prompts::Error(this, tr("Please select a folder"));
    return;
  }
  path_ = path;
  QDialog::accept();
}

}  // namespace stowline
