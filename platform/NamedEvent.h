// Named events shared between processes of one user, after the Windows model:
// a manual-reset event stays set until reset; an automatic-reset event is
// cleared by the wait that reports it (two sets before one wait are reported
// once).
//
// An event exists exactly while the process that created it lives. Each event
// is two files in the runtime folder (RuntimeDir):
//   <name>.lock   never removed; the creator holds an exclusive flock on it for
//                 its lifetime, so a second creator fails at once.
//   <name>.event  two bytes, state (0 or 1) and kind ('M' or 'A'); a fresh file
//                 per creator, on which the creator also holds an exclusive
//                 flock. Openers test that lock on the very file they opened:
//                 a file left by a killed creator holds no lock and is not an
//                 event, and handles opened from an earlier creator keep their
//                 own state rather than being re-armed by a new one.
// Waiting watches the event files with inotify and polls. Open, Set, Reset and
// a zero time-out Wait never block.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/RuntimeDir.h"
#include "platform/UniqueFd.h"

namespace stowline {

// The events that tie the programs together. The scheduler creates both.
inline constexpr char kStopEventName[] = "QuenwickStowlineStopEvent";
inline constexpr char kRestartEventName[] = "QuenwickStowlineRestartEvent";

class NamedEvent {
 public:
  enum class CreateStatus { kCreated, kAlreadyExists, kFailed };
  enum class WaitResult { kSignalled, kTimeout, kError };
  // Results of WaitAny besides the index of a signalled event.
  static constexpr int kWaitTimeout = -1;
  static constexpr int kWaitError = -2;

  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // Creates the event, not signalled. Fails with kAlreadyExists while a live
  // process holds an event of that name. Names are ASCII letters, digits, "_"
  // and "-".
  static std::unique_ptr<NamedEvent> Create(const std::string& name, bool manual_reset,
                                            CreateStatus* status = nullptr,
                                            std::string* error = nullptr);
  // Opens an existing event; nullptr when no live process has created it.
  static std::unique_ptr<NamedEvent> Open(const std::string& name);

  bool Set();
  bool Reset();
  // Waits until the event is signalled or `timeout_ms` passes (negative:
  // no limit). A zero time-out only tests.
  WaitResult Wait(int timeout_ms);

  // Waits for the first of `events` to be signalled and returns its index
  // (lowest index first when several are). When `wake_fd` is not -1 and
  // becomes readable first, returns events.size(). Otherwise kWaitTimeout or
  // kWaitError. Only the reported automatic-reset event is cleared.
  static int WaitAny(std::span<NamedEvent* const> events, int timeout_ms, int wake_fd = -1);

 private:
  NamedEvent(std::unique_ptr<RuntimeDir> dir, std::string name, UniqueFd state, UniqueFd lock,
             bool manual_reset);

  // Reports (and for automatic reset, clears) a set state. Never blocks for
  // long: consumers serialise on a byte-range lock held for one read and write.
  bool TryConsume();

  std::unique_ptr<RuntimeDir> dir_;
  std::string name_;
  UniqueFd state_;
  UniqueFd lock_;  // valid in the creator only
  bool manual_reset_;
};

}  // namespace stowline
