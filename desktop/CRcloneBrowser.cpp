/*
 * Browses rclone remotes and their folders, one level per listing. Open builds the next location
 * from the current one and the activated entry. Show has rclone list that location through
 * RunRcloneWork and, only when the listing succeeds, replaces location_, the heading and the list.
 * location_ is the only state: "" is the list of remotes, "r:" a remote's top level, "r:a/b" a
 * folder. OK is refused while location_ is empty, so an accepted dialog hands back a remote or a
 * folder.
 */
#include "desktop/CRcloneBrowser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/Prompts.h"
#include "desktop/RcloneWork.h"
#include "targets/RcloneProbe.h"

namespace stowline {

namespace {

// The entry Open treats as "go up"; Show puts it first in every list except the list of remotes.
const QString kUp = QStringLiteral("..");

// The location one level up: "r:a/b" gives "r:a", "r:a" gives "r:", "r:"
// gives "" (the list of remotes).
QString Parent(const QString& location) {
  if (location.endsWith(QLatin1Char(':'))) return QString();
  int slash = location.lastIndexOf(QLatin1Char('/'));
  // Only a slash after the first colon counts as a level: "x/y:z" has slash 1 and colon 3, so it
  // gives "x/y:".
  int colon = location.indexOf(QLatin1Char(':'));
  if (slash > colon) return location.left(slash);
  return location.left(colon + 1);
}

}  // namespace

CRcloneBrowser::CRcloneBrowser(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Select rclone folder"));
  where_ = new QLabel(this);
  list_ = new QListWidget(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Remotes come from \"rclone config\". Open a folder with a double click."), this));
  layout->addWidget(where_);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);
  // Refuses OK at the list of remotes and keeps the dialog open, so GetPath is never "" after
  // Accepted.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (location_.isEmpty()) {
      Prompts::Error(this, tr("Please choose a remote."));
      return;
    }
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Open(item->text()); });
}

int CRcloneBrowser::DoModal(const QString& location) {
  // Text without a colon names no remote, so the dialog starts at the remotes; "r:a//" is cut to
  // "r:a", while a one-character text is kept as it is.
  QString start = location.contains(QLatin1Char(':')) ? location : QString();
  while (start.size() > 1 && start.endsWith(QLatin1Char('/'))) start.chop(1);
  // A failed or unfinished first listing ends the call before the dialog is shown.
  if (!Show(start)) return QDialog::Rejected;
  return Prompts::Exec(*this);
}

void CRcloneBrowser::Open(const QString& entry) {
  QString next;
  // Joining: at a remote's top level the entry is appended directly ("r:" + "a" gives "r:a");
  // deeper levels add a slash ("r:a" + "b" gives "r:a/b").
  if (entry == kUp) next = Parent(location_);
  else if (location_.isEmpty()) next = entry;
  else if (location_.endsWith(QLatin1Char(':'))) next = location_ + entry;
  else next = location_ + QLatin1Char('/') + entry;
  // The result is not needed: a failed Show has already reported the error and left the old
  // listing in place.
  Show(next);
}

bool CRcloneBrowser::Show(const QString& location) {
  struct Answer {
    bool ok = false;
    std::vector<std::string> names;
    std::string error;
  };
  // The worker fills a shared Answer and gets its own copy of the location, and the results are
  // read only after RunRcloneWork returns.
  auto answer = std::make_shared<Answer>();
  const std::string where = location.toStdString();
  bool finished = RunRcloneWork(this, tr("Asking rclone..."), [answer, where] {
    answer->ok = where.empty() ? ListRcloneRemotes(answer->names, answer->error)
                               : ListRcloneFolders(where, answer->names, answer->error);
  });
  if (!finished) return false;
  if (!answer->ok) {
    // rclone's error text is cut to 1024 characters to keep the message box a readable size.
    Prompts::Error(this, tr("rclone could not list %1:\n%2")
                             .arg(location.isEmpty() ? tr("the remotes") : location,
                                  QString::fromStdString(answer->error).left(1024)));
    return false;
  }
  // State changes only after a successful listing, so location_, the heading and the rows always
  // describe the same place.
  location_ = location;
  where_->setText(location.isEmpty() ? tr("Remotes:") : location);
  list_->clear();
  if (!location.isEmpty()) list_->addItem(kUp);
  for (const std::string& name : answer->names) list_->addItem(QString::fromStdString(name));
  return true;
}

}  // namespace stowline
