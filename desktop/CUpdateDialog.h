// "Update is available": the running and the latest version, the list of
// changes, and whether to download the new version. "Yes" and "No" end the
// dialog with IDYES and IDNO; Esc and closing the window mean No.
#pragma once

#include <QDialog>

namespace stowline {

class CUpdateDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 135;
  static constexpr int kYourVersionId = 1204;
  static constexpr int kLatestVersionId = 1206;
  static constexpr int kChangesId = 1209;

  CUpdateDialog(const QString& yourVersion, const QString& latestVersion, const QString& changes,
                QWidget* parent = nullptr);

  void reject() override;
};

}  // namespace stowline
