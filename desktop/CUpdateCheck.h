// The check for a newer version at start-up: at most once in ten days, and
// only when "[Update] CheckUrl" is set in Stowline.ini (on Linux the package
// manager keeps the program current, so the address is empty by default).
// The question runs on a worker thread; when the answer announces an update,
// the "Update is available" dialog is shown on the application thread, and
// "Yes" opens "[Update] DownloadUrl" and asks the program to close.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace stowline {

class CUpdateCheck : public QObject {
  Q_OBJECT
 public:
  static constexpr char kVersion[] = "1.6";
  // An answer must be shorter than this to be read.
  static constexpr size_t kBufferSize = 65536;
  static constexpr int64_t kDaySeconds = 86400;
  static constexpr int64_t kDaysBetweenChecks = 10;
  static constexpr std::chrono::milliseconds kExitWait{20000};

  // `appFolder` holds Stowline.ini (with trailing "/"); `window` is the
  // parent of the dialog.
  CUpdateCheck(std::string appFolder, QWidget* window);
  // Waits at most kExitWait for a running check; one still running then is
  // left to end alone and its answer is dropped.
  ~CUpdateCheck() override;

  // At start-up: starts the check when it is due at `now` (seconds since
  // 1970) and an address is set, storing `now` as the last check first.
  // True when a check was started.
  bool Start(int64_t now);
  bool Start();

  // Waits at most `timeout` for the worker; true when none runs any more.
  bool Wait(std::chrono::milliseconds timeout);

  struct Announcement {
    QString version;
    QString changes;
  };
  // The update an answer announces, or nothing when it announces none.
  static std::optional<Announcement> ParseAnswer(const QString& answer);

  // Whether a check is due at `now` after one at `last`.
  static bool IsDue(int64_t last, int64_t now);
  // The query appended to the check address.
  static QString Query(int64_t last, unsigned major, unsigned minor);
  // Only http and https addresses are taken from the settings.
  static bool IsWebAddress(const std::string& url);

  // The time of the last check in the user's settings; 0 when missing or
  // not an 8-byte value.
  static int64_t LastCheck();
  static void StoreLastCheck(int64_t time);

 signals:
  // "Yes" was chosen and the download opened: the program should close.
  void closeRequested();

 protected:
  bool event(QEvent* event) override;

 private:
  struct Shared;
  void OnUpdateAvailable();

  std::string appFolder_;
  QPointer<QWidget> window_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace stowline
