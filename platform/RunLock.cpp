#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FileUtil.h"
#include "platform/RuntimeDir.h"

namespace stowline {

namespace {

// A probe (IsHeld) holds a shared lock for an instant, a run an exclusive one.
// Acquiring waits past probes, for at most this many short pauses; a run's
// lock is reported at once.
constexpr int kProbeRetries = 2000;
constexpr useconds_t kProbePauseUs = 1000;

// The path with links and "." / ".." resolved, so that every spelling of one
// file shares one lock; the absolute spelling when it cannot be resolved.
std::string CanonicalPath(const std::string& path) {
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    std::string out(resolved);
    std::free(resolved);
    return out;
  }
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  return std::string(::getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + path;
}

// FNV-1a: stable across programs and builds, unlike std::hash.
uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The digits of a "<number>.slc" name, else "".
std::string ConfigurationNumber(const std::string& path) {
  const std::string name = BaseName(path);
  constexpr std::string_view kSuffix = ".slc";
  if (name.size() <= kSuffix.size() || name.size() > kSuffix.size() + 10 ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return "";
  const std::string stem = name.substr(0, name.size() - kSuffix.size());
  return std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }) ? stem : "";
}

int FlockNoWait(int fd, int operation) {
  int rc;
  while ((rc = ::flock(fd, operation | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return rc;
}

// The lock file, opened without following links; invalid when it is missing
// (and not `create`) or not a regular file.
UniqueFd OpenLockFile(const RuntimeDir& dir, const std::string& name, bool create, std::string* error) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
  UniqueFd fd(::openat(dir.fd(), name.c_str(), flags, 0600));
  struct stat st;
  if (fd.Valid() && (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))) {
    fd.Reset();
    errno = EINVAL;
  }
  if (!fd.Valid() && error) *error = "cannot open " + dir.path() + "/" + name + ": " + std::strerror(errno);
  return fd;
}

}  // namespace

std::string RunLock::FileName(const std::string& configurationPath) {
  const std::string number = ConfigurationNumber(configurationPath);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(Fnv1a(CanonicalPath(configurationPath))));
  return "run-" + (number.empty() ? "" : number + "-") + hash + ".lock";
}

std::unique_ptr<RunLock> RunLock::TryAcquire(const std::string& configurationPath, Status* status,
                                             std::string* error) {
  auto result = [status](Status value) {
    if (status) *status = value;
    return nullptr;
  };
  std::unique_ptr<RuntimeDir> dir = RuntimeDir::Open(error);
  if (!dir) return result(Status::kFailed);
  const std::string name = FileName(configurationPath);
  UniqueFd fd = OpenLockFile(*dir, name, true, error);
  if (!fd.Valid()) return result(Status::kFailed);

  for (int attempt = 0; attempt < kProbeRetries; ++attempt) {
    if (FlockNoWait(fd.Get(), LOCK_EX) == 0) {
      if (status) *status = Status::kAcquired;
      return std::unique_ptr<RunLock>(new RunLock(std::move(fd)));
    }
    if (errno != EWOULDBLOCK) {
      if (error) *error = "cannot lock " + dir->path() + "/" + name + ": " + std::strerror(errno);
      return result(Status::kFailed);
    }
    // Busy. A shared lock can be had only when nothing but probes holds it.
    if (FlockNoWait(fd.Get(), LOCK_SH) != 0) return result(Status::kBusy);
    ::flock(fd.Get(), LOCK_UN);
    ::usleep(kProbePauseUs);
  }
  return result(Status::kBusy);
}

bool RunLock::IsHeld(const std::string& configurationPath) {
  std::unique_ptr<RuntimeDir> dir = RuntimeDir::Open();
  if (!dir) return false;
  UniqueFd fd = OpenLockFile(*dir, FileName(configurationPath), false, nullptr);
  if (!fd.Valid()) return false;  // never locked since the runtime folder was made
  if (FlockNoWait(fd.Get(), LOCK_SH) == 0) {
    ::flock(fd.Get(), LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

}  // namespace stowline
