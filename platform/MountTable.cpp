/*
 * Parses /proc/self/mountinfo text into one MountEntry per usable line, taking the device number,
 * the mount point, and the type and source that follow the lone "-" field. ParseMountInfo sorts
 * every mount point except "/" into remote ones, chosen by file system type, and local ones,
 * chosen by a source under /dev/. It drops the rest, such as tmpfs. Both Read functions reread the
 * file on each call and give an empty result when it cannot be read.
 */
#include "platform/MountTable.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/FileUtil.h"

namespace stowline {
namespace {

// The kernel writes space, tab, newline and backslash in paths as "\ooo".
std::string UnescapeMountPath(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // An escape needs a backslash and three octal digits: "\040" gives 0*64 + 4*8 + 0 = 32, a
    // space. Anything else is copied as it stands.
    const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                       std::all_of(field.begin() + long(i) + 1, field.begin() + long(i) + 4,
                                   [](char c) { return c >= '0' && c <= '7'; });
    if (octal) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

bool IsRemoteFileSystem(const std::string& type) {
  static const std::unordered_set<std::string> kRemote = {
      "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph", "davfs"};
  return kRemote.count(type) != 0;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  // Splits on every single space, so two spaces in a row give an empty field, and an empty line
  // still gives one empty field.
  while (pos <= line.size()) {
    size_t next = line.find(' ', pos);
    if (next == std::string_view::npos) next = line.size();
    fields.push_back(line.substr(pos, next - pos));
    pos = next + 1;
  }
  return fields;
}

}  // namespace

std::vector<MountEntry> ParseMountEntries(std::string_view table) {
  std::vector<MountEntry> entries;
  size_t start = 0;
  while (start < table.size()) {
    size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    const std::vector<std::string_view> fields = Fields(table.substr(start, end - start));
    start = end + 1;
    // id parent dev root mount-point options [optional...] - type source ...
    auto dash = std::find(fields.begin(), fields.end(), "-");
    // Lines without the five fixed fields, or without a type and source after "-", are skipped. So
    // are lines whose third field is not "major:minor".
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3) continue;
    MountEntry entry;
    const std::string device(fields[2]);
    if (std::sscanf(device.c_str(), "%u:%u", &entry.major, &entry.minor) != 2) continue;
    entry.mountPoint = UnescapeMountPath(fields[4]);
    entry.type = std::string(*(dash + 1));
    entry.source = UnescapeMountPath(*(dash + 2));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<MountEntry> ReadMountEntries() {
  std::optional<std::string> table = ReadFileBytes("/proc/self/mountinfo");
  return table ? ParseMountEntries(*table) : std::vector<MountEntry>{};
}

MountPoints ParseMountInfo(std::string_view table) {
  MountPoints points;
  for (const MountEntry& entry : ParseMountEntries(table)) {
    if (entry.mountPoint == "/") continue;
    // The type is tested first, so a network type wins whatever its source. The sets also collapse
    // a mount point that is listed twice.
    if (IsRemoteFileSystem(entry.type)) points.remote.insert(entry.mountPoint);
    else if (entry.source.rfind("/dev/", 0) == 0) points.local.insert(entry.mountPoint);
  }
  return points;
}

MountPoints ReadMountPoints() {
  std::optional<std::string> table = ReadFileBytes("/proc/self/mountinfo");
  return table ? ParseMountInfo(*table) : MountPoints{};
}

}  // namespace stowline
