/*
 * Runs a blocking probe on an engine worker while the window's thread waits in a local QEventLoop,
 * and shows a cancellable modal dialog only when the probe outlasts kShowDelay. The worker and Run
 * share a heap-held Shared record: the worker sets done under the mutex and, while the loop
 * pointer is still set, queues a quit to that loop. Run clears the pointer before its stack loop
 * is destroyed. Cancel raises the probe's stop flag and quits the loop, and Run then returns false
 * without waiting for the worker.
 */
#include "desktop/CConnectingDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>

#include "desktop/EngineWorker.h"

namespace stowline {
namespace {

// What the worker and the window's thread share. The loop is cleared before
// it goes, so a late worker wakes nothing.
struct Shared {
  // Guards both loop and done, so the worker's check-and-post and Run's clearing of the pointer
  // cannot interleave.
  std::mutex mutex;
  QEventLoop* loop = nullptr;
  bool done = false;
};

}  // namespace

CConnectingDialog::CConnectingDialog(const QString& text, QWidget* parent)
    : QDialog(parent), cancel_(new QPushButton(tr("Cancel"), this)) {
  setWindowTitle(tr("Stowline"));
  setWindowModality(Qt::ApplicationModal);
  auto* label = new QLabel(text, this);
  label->setWordWrap(true);
  auto* busy = new QProgressBar(this);
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setAccessibleName(tr("Waiting for an answer"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(busy);
  layout->addLayout(buttons);
  setMinimumWidth(320);
  connect(cancel_, &QPushButton::clicked, this, &CConnectingDialog::reject);
}

void CConnectingDialog::reject() {
  emit cancelled();
  QDialog::reject();
}

QString CConnectingDialog::ConnectingTo(const QString& place) {
  return tr("Connecting to %1…").arg(place);
}

bool CConnectingDialog::Run(QWidget* parent, const QString& text, Probe probe) {
  // Held by shared_ptr because the worker's lambda keeps a copy, and a cancelled probe may finish
  // after Run has returned.
  auto shared = std::make_shared<Shared>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  QEventLoop loop;
  shared->loop = &loop;
  EngineWorker::Start([shared, stop, probe = std::move(probe)] {
    probe(stop);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->done = true;
    // The quit is queued because the loop runs on the window's thread; checking the pointer under
    // the lock means a loop that Run has cleared is never posted to.
    if (shared->loop != nullptr)
      QMetaObject::invokeMethod(shared->loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  auto done = [&shared] {
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->done;
  };

  // A quick answer shows no dialog; clicks and keys wait for it.
  QTimer::singleShot(kShowDelay, &loop, &QEventLoop::quit);
  // A quit the worker posted before exec starts still waits in the queue, so exec ends at once;
  // input events stay held back until the dialog appears.
  if (!done()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  bool cancelled = false;
  if (!done()) {
    // The QPointer turns null if the dialog is deleted while the loop runs, and the cleanup below
    // is then skipped.
    QPointer<CConnectingDialog> dialog = new CConnectingDialog(text, parent);
    connect(dialog, &CConnectingDialog::cancelled, &loop, [&cancelled, &loop, stop] {
      stop->store(true);
      cancelled = true;
      loop.quit();
    });
    dialog->show();
    while (!cancelled && !done()) loop.exec();
    if (dialog) {
      // Closing would count as Cancel: the dialog is put away quietly.
      QObject::disconnect(dialog, nullptr, &loop, nullptr);
      dialog->hide();
      dialog->deleteLater();
    }
  }
  std::lock_guard<std::mutex> lock(shared->mutex);
  // Cleared under the lock just before the stack loop goes, so a worker that finishes later posts
  // nothing.
  shared->loop = nullptr;
  // A probe that ends at the moment the user cancels still counts as cancelled.
  return shared->done && !cancelled;
}

}  // namespace stowline
