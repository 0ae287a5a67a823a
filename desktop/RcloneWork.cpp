/*
 * Runs `work` on a detached thread while a local event loop keeps the window responsive and a busy
 * dialog offers Cancel. It returns true only when the work ended with no Cancel; after a Cancel,
 * the thread keeps running on the shared state.
 */
#include "desktop/RcloneWork.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

namespace stowline {

bool RunRcloneWork(QWidget* parent, const QString& text, std::function<void()> work) {
  struct Shared {
    std::function<void()> work;
    std::atomic<bool> done{false};
  };
  auto shared = std::make_shared<Shared>();
  shared->work = std::move(work);
  QEventLoop loop;
  QPointer<QEventLoop> waiting(&loop);
  // A range of 0 to 0 shows a busy indicator instead of a percentage, and the dialog appears only
  // after 500 ms.
  QProgressDialog dialog(text, QProgressDialog::tr("Cancel"), 0, 0, parent);
  dialog.setWindowTitle(QProgressDialog::tr("rclone"));
  dialog.setMinimumDuration(500);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  bool cancelled = false;
  QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
    cancelled = true;
    loop.quit();
  });
  dialog.setValue(0);  // starts the minimum-duration clock
  std::thread([shared, waiting] {
    shared->work();
    shared->done = true;
    // The loop may be gone after a Cancel; QPointer is read on its thread.
    QMetaObject::invokeMethod(
        qApp, [waiting] { if (waiting) waiting->quit(); }, Qt::QueuedConnection);
  }).detach();
  // If the work has already ended, the loop is skipped. If it ends after this check, its queued
  // quit stops the loop once the loop runs.
  if (!shared->done) loop.exec();
  return !cancelled && shared->done;
}

}  // namespace stowline
