// A scratch user for engine tests: application folder, source tree and
// target folder, with configurations written as the desktop program writes them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/AppFolder.h"
#include "config/ConfigFile.h"
#include "fsenum/LongPath.h"
#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"
#include "platform/Utf.h"
#include "tests/TestSupport.h"

namespace stowline::testing {

class EngineScratch {
 public:
  EngineScratch()
      : dir_("engine"),
        config_("XDG_CONFIG_HOME", dir_ / "config"),
        runtime_("XDG_RUNTIME_DIR", dir_ / "run") {
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(dir_ / "source");
    fs::create_directories(dir_ / "target");
    appFolder_ = ApplicationFolder(true);
  }

  std::string Source(const std::string& rel = "") const { return dir_ / ("source" + (rel.empty() ? "" : "/" + rel)); }
  std::string Target(const std::string& rel = "") const { return dir_ / ("target" + (rel.empty() ? "" : "/" + rel)); }
  const std::string& AppFolder() const { return appFolder_; }
  std::string ConfigHome() const { return dir_ / "config"; }
  std::string ConfigPath(const std::string& number) const { return ConfigurationPath(appFolder_, number); }
  std::string LogText(const std::string& number, bool restore = false) const {
    return ReadFile(LogPath(ConfigPath(number), restore));
  }

  // Installs the desktop program's configuration fixture as `number`, backing
  // up Source() to Target(), then applies `settings` (key, value).
  std::string InstallConfig(const std::string& number,
                            const std::map<std::string, std::string>& settings = {}) const {
    std::string text = ReadFile(STOWLINE_SOURCE_DIR "/engine/testdata/desktop.slc");
    ProfileDocument doc = ProfileDocument::FromBytes(text);
    std::string bytes = doc.ToBytes();
    ReplaceUtf16(bytes, "@TARGET@", Target());
    ReplaceUtf16(bytes, "@SOURCE@", Source());
    std::string path = ConfigPath(number);
    WriteFile(path, bytes);
    for (const auto& [key, value] : settings) ProfileFile::Write(path, "Settings", key, value);
    return path;
  }

  void SetSelection(const std::string& number, const std::map<std::string, std::string>& lines) const {
    ProfileFile::Update(ConfigPath(number), [&](ProfileDocument& doc) {
      doc.ClearSection(u"Selection");
      for (const auto& [path, code] : lines) doc.Append(u"Selection", Utf8ToUtf16(path), Utf8ToUtf16(code));
    });
  }

  std::string LastResult(const std::string& number) const {
    return ConfigFile::ReadText(ConfigPath(number), "Result", "LastRun");
  }

  std::vector<std::string> TargetFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Target())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static void ReplaceUtf16(std::string& bytes, const std::string& from, const std::string& to) {
    const std::string f = Utf16LeBytes(Utf8ToUtf16(from)), t = Utf16LeBytes(Utf8ToUtf16(to));
    for (size_t at = bytes.find(f); at != std::string::npos; at = bytes.find(f, at + t.size()))
      bytes.replace(at, f.size(), t);
  }

  ScratchDir dir_;
  ScopedEnv config_;
  ScopedEnv runtime_;
  std::string appFolder_;
};

// Relative path -> content of every regular file below `root`.
inline std::map<std::string, std::string> RegularFiles(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) out[fs::relative(it->path(), root).string()] = ReadFile(it->path().string());
  return out;
}

// Paths of any length the kernel allows, reached through their parents'
// descriptors (std::filesystem stops at PATH_MAX).
inline void WriteLongFile(const std::string& path, const std::string& content) {
  UniqueFd fd = OpenLongPath(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_TRUE(fd.Valid()) << path.size();
  ASSERT_EQ(::write(fd.Get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
}

inline std::string ReadLongFile(const std::string& path) {
  UniqueFd fd = OpenLongPath(path, O_RDONLY);
  std::string out;
  char buffer[4096];
  for (ssize_t n; fd.Valid() && (n = ::read(fd.Get(), buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  return out;
}

// Makes `depth` nested folders of `nameBytes`-byte names below `base`; the
// path of the deepest one.
inline std::string MakeFolderChain(const std::string& base, int depth, size_t nameBytes) {
  std::string path = base;
  fs::create_directories(base);
  UniqueFd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY));
  for (int i = 0; i < depth && dir.Valid(); ++i) {
    std::string name = std::to_string(i) + "-";
    name.resize(nameBytes, 'n');
    ::mkdirat(dir.Get(), name.c_str(), 0755);
    dir = UniqueFd(::openat(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    path += "/" + name;
  }
  return path;
}

// Removes a tree of any depth (rm walks it relative to descriptors).
inline void RemoveTree(const std::string& path) { RunCommand("rm -rf " + Quote(path)); }

// Lines of tests/zipcheck.py for an archive, and its exit code.
inline CommandResult PythonZipCheck(const std::string& archive, const std::string& extractTo = "") {
  std::string command = "/usr/bin/python3 " STOWLINE_SOURCE_DIR "/tests/zipcheck.py " + Quote(archive);
  if (!extractTo.empty()) command += " --extract " + Quote(extractTo);
  return RunCommand(command);
}

}  // namespace stowline::testing
