/*
 * Finds the per-user application folder under the XDG config home and makes its levels on request,
 * finds the running program's folder through /proc/self/exe, and lists the regular files of a
 * folder whose names have a given ending.
 */
#include "platform/AppDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/Utf.h"

namespace stowline {

namespace {

// HOME is used when it is absolute; otherwise the effective user's password entry, with a
// 16384-byte buffer when sysconf gives no size.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "";
}

// XDG_CONFIG_HOME counts only when absolute, as the XDG rules say.
std::string ConfigHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  std::string home = HomeFolder();
  return home.empty() ? "" : home + "/.config";
}

// True when the level was made or already exists as a folder; stat follows links, so a link to a
// folder also counts.
bool MakeLevel(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string ApplicationFolderPath(bool create) {
  std::string base = ConfigHome();
  if (base.empty()) return "";
  base = WithoutTrailingSlashes(base);
  // A base of "/" is cleared so the levels join as /Quenwick and not //Quenwick; for example,
  // XDG_CONFIG_HOME "/cfg//" gives "/cfg/Quenwick/Stowline/".
  if (base == "/") base.clear();
  const std::string vendor = base + "/Quenwick";
  const std::string app = vendor + "/Stowline";
  // Levels are made from the base down and the first failure stops the chain; a cleared base is
  // checked as "/".
  if (create && !(MakeLevel(base.empty() ? "/" : base) && MakeLevel(vendor) && MakeLevel(app)))
    return "";
  return app + "/";
}

std::string ProgramFolderPath() {
  std::string buffer(4096, '\0');
  for (;;) {
    // readlink writes no terminating NUL and cuts a long target without saying so; a result that
    // fills the buffer may be cut, so the buffer doubles (4096, then 8192, and so on) and the call
    // is repeated.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return "";
  // Keeps the trailing slash: "/usr/bin/stowline" gives "/usr/bin/".
  return buffer.substr(0, slash + 1);
}

std::vector<std::string> FolderFileNames(const std::string& folder, std::string_view suffix) {
  std::vector<std::string> names;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  // When fdopendir fails, nothing owns fd, so it is closed here; once fdopendir succeeds, closedir
  // closes fd.
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (struct dirent* entry = ::readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name.size() < suffix.size() ||
        !EqualsIgnoreAsciiCase(name.substr(name.size() - suffix.size()), suffix))
      continue;
    struct stat st;
    // Flags 0 follows links, so a link to a regular file is kept, while a dangling link or a
    // folder is skipped.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
      continue;
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace stowline
