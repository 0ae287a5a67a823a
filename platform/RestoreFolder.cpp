/*
 * Gives restore operations a root folder descriptor and reaches every path below it through
 * OpenParent. OpenParent walks openat one component at a time and keeps the folders it opens in
 * opened_ for later walks. CreateFile returns a RestoreFile that writes under a hidden temporary
 * name in the target folder. Commit sets the times and mode on that file and renames it into
 * place; a RestoreFile destroyed uncommitted unlinks its temporary. CreateLink makes its link
 * under a temporary name in the same way and renames it over the path.
 */
#include "platform/RestoreFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/FileUtil.h"

namespace stowline {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Makes the parents first, recursing until DirName gives an empty string or the path itself.
// EEXIST counts as success, so a folder made concurrently is accepted.
bool MakeDirectoryPath(const std::string& path) {
  if (IsDirectory(path)) return true;
  std::string parent = DirName(path);
  if (!parent.empty() && parent != path && !MakeDirectoryPath(parent)) return false;
  return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string TemporaryName(const std::string& leaf) {
  static std::mt19937_64 random(std::random_device{}());
  char suffix[24];
  // Builds 48 random bits as 12 hex digits; the generator is seeded once per process.
  std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
  // Stays a short name even for leaves near the 255-byte limit.
  return ".stowline-partial-" + std::string(suffix) + (leaf.size() < 200 ? "-" + leaf : "");
}

}  // namespace

std::unique_ptr<RestoreFolder> RestoreFolder::Open(const std::string& path, bool create) {
  // An empty path is rejected. With create, the whole path is made before the folder is opened.
  if (path.empty() || (create && !MakeDirectoryPath(path))) return nullptr;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return nullptr;
  return std::unique_ptr<RestoreFolder>(new RestoreFolder(std::move(fd)));
}

// The walk starts from the deepest folder already opened on the way (the
// members of an archive come folder by folder), and every folder it opens
// is kept for the next one.
UniqueFd RestoreFolder::OpenParent(const std::string& relative, std::string* leaf,
                                   bool create) const {
  const size_t last = relative.rfind('/');
  size_t start = 0;
  int from = fd_.Get();
  // Tries prefixes from the longest down: for "a/b/c" it looks up "a/b" and then "a". If "a" is
  // known, the walk starts there with start 2, opens "b" and returns leaf "c".
  for (size_t end = last; end != std::string::npos && end > 0; end = relative.rfind('/', end - 1)) {
    auto known = opened_.find(relative.substr(0, end));
    if (known != opened_.end()) {
      from = known->second.Get();
      start = end + 1;
      break;
    }
  }
  // Works on a duplicate, so the caller owns the returned descriptor while the cached or root one
  // stays open.
  UniqueFd dir(::fcntl(from, F_DUPFD_CLOEXEC, 0));
  while (dir.Valid()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) {
      *leaf = relative.substr(start);
      return dir;
    }
    std::string component = relative.substr(start, slash - start);
    start = slash + 1;
    // Empty, "." and ".." components are refused, so a walk never climbs above the folder.
    if (component.empty() || component == "." || component == "..") return UniqueFd();
    UniqueFd next(::openat(dir.Get(), component.c_str(), kDirFlags));
    // A folder is made only when create is set and openat reported ENOENT. EEXIST means another
    // creator won, and the reopen with O_NOFOLLOW still fails if a link was put there.
    if (!next.Valid() && errno == ENOENT && create &&
        (::mkdirat(dir.Get(), component.c_str(), 0777) == 0 || errno == EEXIST))
      next = UniqueFd(::openat(dir.Get(), component.c_str(), kDirFlags));
    if (next.Valid()) Remember(relative.substr(0, slash), next);
    dir = std::move(next);
  }
  return dir;
}

void RestoreFolder::Remember(const std::string& relative, const UniqueFd& dir) const {
  // At the limit the whole cache is dropped rather than evicting one entry.
  if (opened_.size() >= kOpenedFolders) opened_.clear();
  // Stores its own duplicate, because the walker then moves its descriptor on as the next step's
  // folder.
  UniqueFd copy(::fcntl(dir.Get(), F_DUPFD_CLOEXEC, 0));
  if (copy.Valid()) opened_.emplace(relative, std::move(copy));
}

RestoreFolder::Kind RestoreFolder::Lookup(const std::string& relative) const {
  std::string leaf;
  UniqueFd dir = OpenParent(relative, &leaf, false);
  // Takes errno from the failed openat: ENOENT means missing, and any other failure, such as a
  // link along the way, gives kOther.
  if (!dir.Valid()) return errno == ENOENT ? Kind::kMissing : Kind::kOther;
  if (leaf.empty() || leaf == "." || leaf == "..") return Kind::kOther;
  struct stat st;
  // AT_SYMLINK_NOFOLLOW makes a link at the leaf report itself rather than its target.
  if (::fstatat(dir.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Kind::kMissing : Kind::kOther;
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  if (S_ISDIR(st.st_mode)) return Kind::kDirectory;
  if (S_ISLNK(st.st_mode)) return Kind::kLink;
  return Kind::kOther;
}

bool RestoreFolder::CreateDirectories(const std::string& relative) const {
  std::string path = relative;
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) return true;
  std::string leaf;
  UniqueFd dir = OpenParent(path, &leaf, true);
  if (!dir.Valid() || leaf.empty() || leaf == "." || leaf == "..") return false;
  if (::mkdirat(dir.Get(), leaf.c_str(), 0777) != 0 && errno != EEXIST) return false;
  // Reopening with O_NOFOLLOW and O_DIRECTORY proves an existing entry is a real folder and not a
  // file or a link.
  UniqueFd made(::openat(dir.Get(), leaf.c_str(), kDirFlags));
  return made.Valid();
}

std::unique_ptr<RestoreFile> RestoreFolder::CreateFile(const std::string& relative) const {
  std::string leaf;
  UniqueFd dir = OpenParent(relative, &leaf, false);
  if (!dir.Valid() || leaf.empty() || leaf == "." || leaf == "..") return nullptr;
  // Only name collisions (EEXIST) are retried, at most 16 times. O_EXCL means an existing entry is
  // never reused.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temporary = TemporaryName(leaf);
    UniqueFd file(::openat(dir.Get(), temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.Valid())
      return std::make_unique<RestoreFile>(std::move(dir), std::move(file), temporary, leaf);
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

bool RestoreFolder::CreateLink(const std::string& relative, const std::string& text,
                               int64_t modificationTime, uint32_t nanoseconds) const {
  std::string leaf;
  UniqueFd dir = OpenParent(relative, &leaf, false);
  if (!dir.Valid() || leaf.empty() || leaf == "." || leaf == "..") return false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temporary = TemporaryName(leaf);
    if (::symlinkat(text.c_str(), dir.Get(), temporary.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // UTIME_OMIT leaves the access time alone; only the modification time is set.
    struct timespec times[2] = {{0, UTIME_OMIT},
                                {static_cast<time_t>(modificationTime), static_cast<long>(nanoseconds)}};
    // rename replaces the entry itself, never what an old link points to.
    if (::utimensat(dir.Get(), temporary.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::renameat(dir.Get(), temporary.c_str(), dir.Get(), leaf.c_str()) == 0)
      return true;
    ::unlinkat(dir.Get(), temporary.c_str(), 0);
    return false;
  }
  return false;
}

bool RestoreFolder::SetFolderMode(const std::string& relative, mode_t mode) const {
  std::string leaf;
  UniqueFd dir = OpenParent(relative, &leaf, false);
  if (!dir.Valid() || leaf.empty() || leaf == "." || leaf == "..") return false;
  // Fails on a link or a file at the leaf instead of changing whatever it points to.
  UniqueFd folder(::openat(dir.Get(), leaf.c_str(), kDirFlags));
  return folder.Valid() && ::fchmod(folder.Get(), mode) == 0;
}

RestoreFile::RestoreFile(UniqueFd dir, UniqueFd file, std::string temporary, std::string leaf)
    : dir_(std::move(dir)), file_(std::move(file)), temporary_(std::move(temporary)),
      leaf_(std::move(leaf)) {}

RestoreFile::~RestoreFile() {
  // Runs when Write failed, Commit returned early, or Commit was never called.
  if (!committed_) ::unlinkat(dir_.Get(), temporary_.c_str(), 0);
}

bool RestoreFile::Write(const void* data, size_t size) {
  return WriteAll(file_.Get(), std::string_view(static_cast<const char*>(data), size));
}

bool RestoreFile::Commit(int64_t modificationTime, uint32_t nanoseconds, bool readOnly,
                         std::optional<mode_t> permissions) {
  // Created 0666 less the umask; a read-only member loses every write bit.
  struct stat st;
  if (permissions) {
    if (::fchmod(file_.Get(), *permissions) != 0) return false;
  } else if (readOnly && (::fstat(file_.Get(), &st) != 0 || ::fchmod(file_.Get(), st.st_mode & 0555) != 0)) {
    return false;
  }
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modificationTime), static_cast<long>(nanoseconds)}};
  if (::futimens(file_.Get(), times) != 0) return false;
  // Closing before the rename lets a failed close stop the commit; the descriptor is released
  // either way.
  if (::close(file_.Release()) != 0) return false;
  // The rename replaces any existing file at the leaf in one step. committed_ is set only after it
  // succeeds, so on failure the destructor unlinks the temporary.
  if (::renameat(dir_.Get(), temporary_.c_str(), dir_.Get(), leaf_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

}  // namespace stowline
