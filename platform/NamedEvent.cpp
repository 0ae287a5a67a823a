#include "platform/NamedEvent.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace stowline {

namespace {

constexpr char kManualKind = 'M';
constexpr char kAutoKind = 'A';
// Poll interval when inotify is not available (instance limit reached).
constexpr int kFallbackPollMs = 20;

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void SetStatus(NamedEvent::CreateStatus* status, NamedEvent::CreateStatus value) {
  if (status) *status = value;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool WriteState(int fd, char state) {
  for (;;) {
    ssize_t n = ::pwrite(fd, &state, 1, 0);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// Reads the state and kind bytes; false for a file that is not an event.
bool ReadBytes(int fd, char* state, char* kind) {
  char bytes[2];
  for (;;) {
    ssize_t n = ::pread(fd, bytes, 2, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != 2) return false;
    break;
  }
  *state = bytes[0];
  *kind = bytes[1];
  return true;
}

// A byte-range lock on the open file description (not the process), so
// threads of one process exclude each other too. Independent of flock.
bool LockStateByte(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Watches the files behind the events' descriptors (through /proc/self/fd, so
// the watch follows the inode even after a rename or unlink).
UniqueFd WatchEvents(std::span<const int> fds) {
  UniqueFd inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!inotify.Valid()) return inotify;
  for (int fd : fds) {
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::inotify_add_watch(inotify.Get(), proc.c_str(), IN_MODIFY) < 0) return UniqueFd();
  }
  return inotify;
}

void Drain(int fd) {
  char buffer[4096];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

NamedEvent::NamedEvent(std::unique_ptr<RuntimeDir> dir, std::string name, UniqueFd state,
                       UniqueFd lock, bool manual_reset)
    : dir_(std::move(dir)),
      name_(std::move(name)),
      state_(std::move(state)),
      lock_(std::move(lock)),
      manual_reset_(manual_reset) {}

NamedEvent::~NamedEvent() {
  if (!lock_.Valid()) return;
  // The creator removes its event file if it is still the one in place, so
  // the name is free at once; handles others opened keep working on it.
  const std::string file = name_ + ".event";
  struct stat mine, present;
  if (::fstat(state_.Get(), &mine) == 0 &&
      ::fstatat(dir_->fd(), file.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == present.st_dev && mine.st_ino == present.st_ino)
    ::unlinkat(dir_->fd(), file.c_str(), 0);
  // Closing state_ and lock_ (members) releases both locks.
}

std::unique_ptr<NamedEvent> NamedEvent::Create(const std::string& name, bool manual_reset,
                                               CreateStatus* status, std::string* error) {
  SetStatus(status, CreateStatus::kFailed);
  if (!ValidName(name)) {
    SetError(error, "invalid event name");
    return nullptr;
  }
  std::unique_ptr<RuntimeDir> dir = RuntimeDir::Open(error);
  if (!dir) return nullptr;

  const std::string lock_name = name + ".lock";
  UniqueFd lock(::openat(dir->fd(), lock_name.c_str(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock.Valid()) {
    SetError(error, "cannot open " + lock_name + ": " + std::strerror(errno));
    return nullptr;
  }
  while (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      SetStatus(status, CreateStatus::kAlreadyExists);
      SetError(error, "the event " + name + " exists");
    } else {
      SetError(error, "cannot lock " + lock_name + ": " + std::strerror(errno));
    }
    return nullptr;
  }

  // Only the holder of the lock gets here, so the temporary name is ours.
  const std::string temp_name = name + ".event.new";
  const std::string file_name = name + ".event";
  UniqueFd state(::openat(dir->fd(), temp_name.c_str(),
                          O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  const char bytes[2] = {0, manual_reset ? kManualKind : kAutoKind};
  bool ok = state.Valid() && ::pwrite(state.Get(), bytes, 2, 0) == 2 &&
            ::flock(state.Get(), LOCK_EX | LOCK_NB) == 0 &&
            ::renameat(dir->fd(), temp_name.c_str(), dir->fd(), file_name.c_str()) == 0;
  if (!ok) {
    SetError(error, "cannot create " + file_name + ": " + std::strerror(errno));
    if (state.Valid()) ::unlinkat(dir->fd(), temp_name.c_str(), 0);
    return nullptr;
  }
  SetStatus(status, CreateStatus::kCreated);
  return std::unique_ptr<NamedEvent>(
      new NamedEvent(std::move(dir), name, std::move(state), std::move(lock), manual_reset));
}

std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string& name) {
  if (!ValidName(name)) return nullptr;
  std::unique_ptr<RuntimeDir> dir = RuntimeDir::Open();
  if (!dir) return nullptr;
  const std::string file_name = name + ".event";
  UniqueFd state(::openat(dir->fd(), file_name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!state.Valid()) return nullptr;
  struct stat st;
  char value, kind;
  if (::fstat(state.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !ReadBytes(state.Get(), &value, &kind) || (kind != kManualKind && kind != kAutoKind))
    return nullptr;
  // A shared lock can be had only when no creator holds this file.
  int rc;
  while ((rc = ::flock(state.Get(), LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0 || errno != EWOULDBLOCK) return nullptr;  // closing drops the probe lock
  return std::unique_ptr<NamedEvent>(
      new NamedEvent(std::move(dir), name, std::move(state), UniqueFd(), kind == kManualKind));
}

bool NamedEvent::Set() { return WriteState(state_.Get(), 1); }

bool NamedEvent::Reset() { return WriteState(state_.Get(), 0); }

bool NamedEvent::TryConsume() {
  char value, kind;
  if (manual_reset_) return ReadBytes(state_.Get(), &value, &kind) && value == 1;
  if (!LockStateByte(state_.Get(), F_WRLCK)) return false;
  bool set = ReadBytes(state_.Get(), &value, &kind) && value == 1;
  if (set) set = WriteState(state_.Get(), 0);
  LockStateByte(state_.Get(), F_UNLCK);
  return set;
}

NamedEvent::WaitResult NamedEvent::Wait(int timeout_ms) {
  NamedEvent* self = this;
  int r = WaitAny(std::span<NamedEvent* const>(&self, 1), timeout_ms);
  if (r == 0) return WaitResult::kSignalled;
  return r == kWaitTimeout ? WaitResult::kTimeout : WaitResult::kError;
}

int NamedEvent::WaitAny(std::span<NamedEvent* const> events, int timeout_ms, int wake_fd) {
  // NowMs() truncates, so one more millisecond keeps a wait from ending early.
  const int64_t deadline = timeout_ms < 0    ? -1
                           : timeout_ms == 0 ? NowMs()
                                             : NowMs() + timeout_ms + 1;
  UniqueFd inotify;
  if (timeout_ms != 0) {
    std::vector<int> fds;
    for (NamedEvent* e : events) fds.push_back(e->state_.Get());
    // Watches go in before the first test, so a set in between is not missed.
    inotify = WatchEvents(fds);
  }
  for (;;) {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i]->TryConsume()) return static_cast<int>(i);

    int remaining = -1;
    if (deadline >= 0) {
      int64_t left = deadline - NowMs();
      if (left <= 0) {
        // A ready wake descriptor still counts at the deadline.
        if (wake_fd >= 0) {
          struct pollfd p{wake_fd, POLLIN, 0};
          if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            return static_cast<int>(events.size());
        }
        return kWaitTimeout;
      }
      remaining = static_cast<int>(left);
    }
    if (!inotify.Valid() && (remaining < 0 || remaining > kFallbackPollMs))
      remaining = kFallbackPollMs;

    struct pollfd p[2];
    nfds_t n = 0;
    if (inotify.Valid()) p[n++] = {inotify.Get(), POLLIN, 0};
    const nfds_t wake_index = n;
    if (wake_fd >= 0) p[n++] = {wake_fd, POLLIN, 0};
    int rc = ::poll(p, n, remaining);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return kWaitError;
    }
    if (wake_fd >= 0 && (p[wake_index].revents & (POLLIN | POLLHUP | POLLERR))) {
      // Events win over the wake descriptor when both are ready.
      for (size_t i = 0; i < events.size(); ++i)
        if (events[i]->TryConsume()) return static_cast<int>(i);
      return static_cast<int>(events.size());
    }
    if (inotify.Valid() && (p[0].revents & POLLIN)) Drain(inotify.Get());
  }
}

}  // namespace stowline
