/*
 * Gives the pages the current time, taken from a test's clock when one is set.
 */
#include "desktop/PageClock.h"

#include <utility>

namespace stowline {
namespace {

std::function<QDateTime()>& Hook() {
  static std::function<QDateTime()> hook;
  return hook;
}

}  // namespace

// An empty hook means the system's local time.
QDateTime PageClock::Now() { return Hook() ? Hook()() : QDateTime::currentDateTime(); }

void PageClock::SetForTesting(std::function<QDateTime()> clock) { Hook() = std::move(clock); }

}  // namespace stowline
