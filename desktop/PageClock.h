// The current local time as the pages see it. Defaults that depend on the
// moment (the schedule's start, the date filters) read it here, so tests can
// put the pages at any moment of the day.
#pragma once

#include <QDateTime>
#include <functional>

namespace stowline {

class PageClock {
 public:
  static QDateTime Now();
  // Null restores the system clock.
  static void SetForTesting(std::function<QDateTime()> clock);
};

}  // namespace stowline
