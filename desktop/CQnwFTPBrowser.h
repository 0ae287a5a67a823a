// "Select FTP folder": a modal dialog that logs in to an FTP server and shows
// its folders as a tree, each level listed when it is first opened. The
// chosen folder comes back as "server/folder/subfolder".
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "targets/FtpListing.h"
#include "targets/FtpLocation.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace stowline {

class FtpSession;

class CQnwFTPBrowser : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 124;

  // `appFolder` (with the trailing "/") holds the settings file that says
  // whether FTP transfers are passive.
  explicit CQnwFTPBrowser(std::string appFolder, QWidget* parent = nullptr);
  ~CQnwFTPBrowser() override;

  // Takes the start text ("ftp://server/folder/", "server:port/folder"...),
  // the user name and the password. False, after telling the user why, when
  // the text names no FTP server. Call before DoModal.
  bool SetStart(const QString& text, const QString& user, const QString& password);
  // Logs in and shows the dialog; QDialog::Accepted or QDialog::Rejected. A
  // failed login is reported and ends the dialog as rejected.
  int DoModal();
  // The chosen path after Accepted; the normalised start text before.
  QString GetPath() const { return path_; }

  QString Server() const { return server_; }
  QString Folder() const { return folder_; }
  QTreeWidget* Tree() const { return tree_; }

 public slots:
  void accept() override;

 private:
  bool Connect();
  // Lists `folder` on a worker, logging in first when no session is open.
  // False when it failed (with a reason) or was cancelled (without one).
  bool Probe(const std::string& folder, std::vector<FtpListEntry>& entries, QString& reason);
  void OnItemExpanded(QTreeWidgetItem* item);
  void AddFolders(QTreeWidgetItem* item, const std::vector<FtpListEntry>& entries);
  std::string RemotePath(const QTreeWidgetItem* item) const;

  std::string appFolder_;
  QString path_;
  QString server_;
  QString folder_;
  std::string user_;
  std::string password_;
  FtpServerAddress address_;
  std::shared_ptr<FtpSession> session_;  // shared with a listing under way
  bool opened_ = false;                   // the dialog is on screen
  std::vector<FtpListEntry> rootEntries_;  // the start folder, listed at login
  bool rootListed_ = false;
  QTreeWidget* tree_;
  QIcon serverIcon_;
  QIcon folderIcon_;
};

}  // namespace stowline
