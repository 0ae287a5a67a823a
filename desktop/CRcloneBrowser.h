// "Select rclone folder": the remotes of the user's rclone configuration
// ("rclone listremotes"), then the folders of the chosen one, a level at a
// time. Every listing runs off the window's thread. The chosen location
// comes back as "remote:path".
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace stowline {

class CRcloneBrowser : public QDialog {
  Q_OBJECT
 public:
  explicit CRcloneBrowser(QWidget* parent = nullptr);

  // Starts at `location` ("remote:path"), or at the list of remotes when it
  // names none. Shows the dialog; QDialog::Accepted or QDialog::Rejected.
  // A failed listing is told and ends the dialog as rejected.
  int DoModal(const QString& location);
  // The location being shown ("" at the list of remotes).
  QString GetPath() const { return location_; }
  QListWidget* List() const { return list_; }

  // Opens the entry (a remote or a folder), or goes up for "..".
  void Open(const QString& entry);

 private:
  bool Show(const QString& location);

  QLabel* where_ = nullptr;
  QListWidget* list_ = nullptr;
  QString location_;
};

}  // namespace stowline
