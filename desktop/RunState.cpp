/*
 * Builds the record a window shares with a running engine and carries the engine's messages across
 * threads. Create points the RunControl at the record's own stop flag and status lock and gives it
 * a callback that posts WM_RUN_STATUS. Post and Detach take the same windowMutex_, so once Detach
 * has returned no later post reaches the window. TryLockStatus polls the status lock so the window
 * waits at most a bounded time on an engine that holds it.
 */
#include "desktop/RunState.h"

#include <QCoreApplication>
#include <thread>

#include "desktop/Commands.h"
#include "desktop/FrameEvent.h"

namespace stowline {

std::shared_ptr<RunState> RunState::Create(QObject* window) {
  std::shared_ptr<RunState> state(new RunState());
  state->window_ = window;
  // These point into the same object, so they stay valid for as long as some shared_ptr keeps the
  // record alive.
  state->control_.stopEvent = &state->stop_;
  state->control_.textMutex = &state->textMutex_;
  // The engine calls this on its own thread after updating statusText.
  RunState* raw = state.get();
  state->control_.window = [raw](int percent) { raw->Post(WM_RUN_STATUS, percent); };
  return state;
}

bool RunState::TryLockStatus(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  // Polls every 2 ms: a 100 ms wait makes about fifty attempts. The deadline is checked only after
  // a failed try, so a zero wait still tries once.
  while (!textMutex_.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void RunState::Post(int code, int percent) {
  std::lock_guard<std::mutex> lock(windowMutex_);
  if (window_ != nullptr) QCoreApplication::postEvent(window_, new FrameEvent(code, percent));
}

void RunState::Detach() {
  std::lock_guard<std::mutex> lock(windowMutex_);
  window_ = nullptr;
}

}  // namespace stowline
