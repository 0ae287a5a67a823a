// Runs a probe that may wait on a network or a slow disk (a login, a
// listing, a folder check) off the window's thread. The window keeps
// repainting; a small modal dialog ("Connecting to ...") with Cancel appears
// when the probe takes longer than half a second. Input to the window is
// held back until then.
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QPushButton;

namespace stowline {

class CConnectingDialog : public QDialog {
  Q_OBJECT
 public:
  // The probe gets a flag that is raised when the user cancels; libcurl
  // transfers watch it (WatchStopFlag).
  using Flag = std::shared_ptr<std::atomic<bool>>;
  using Probe = std::function<void(const Flag& stop)>;

  static constexpr std::chrono::milliseconds kShowDelay{500};

  // Runs `probe` on a worker and waits for it with the event loop running.
  // True when it ended; false when the user cancelled, at once: the probe
  // then ends on its own, so it must own (or share) everything it touches
  // and its results are not to be read.
  static bool Run(QWidget* parent, const QString& text, Probe probe);
  // "Connecting to `place`…", the usual text.
  static QString ConnectingTo(const QString& place);

  QPushButton* CancelButton() const { return cancel_; }

 signals:
  void cancelled();

 protected:
  void reject() override;

 private:
  CConnectingDialog(const QString& text, QWidget* parent);

  QPushButton* cancel_;
};

}  // namespace stowline
