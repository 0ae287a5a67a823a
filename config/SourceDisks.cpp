/*
 * Keeps the [SourceDisks] lines in step with the selection and judges at run time whether a
 * selected folder can be read. Remember starts from what Read finds and walks
 * ConfigFile::ReadSelection. It probes only folders it has no line for, and rewrites the section
 * only when the resulting map differs from the old one. Problem compares the folder's present file
 * system with the mount point stored for it.
 */
#include "config/SourceDisks.h"

#include "config/ConfigFile.h"
#include "platform/FileSystemIdentity.h"
#include "platform/ProfileFile.h"
#include "platform/Utf.h"

namespace stowline {

// A line with an empty path or an empty mount point is dropped, so a half-filled line reads as no
// record at all.
std::map<std::string, std::string> SourceDisks::Read(const std::string& configPath) {
  std::map<std::string, std::string> disks;
  for (const auto& [path, mountPoint] : ProfileFile::ReadSection(configPath, kSection))
    if (!path.empty() && !mountPoint.empty()) disks[path] = mountPoint;
  return disks;
}

bool SourceDisks::Remember(const std::string& configPath) {
  const std::map<std::string, std::string> before = Read(configPath);
  std::map<std::string, std::string> after;
  for (const auto& [path, code] : ConfigFile::ReadSelection(configPath)) {
    // A folder already remembered keeps its old mount point even if it now sits elsewhere; only
    // newly selected folders are probed.
    if (auto known = before.find(path); known != before.end()) {
      after.insert(*known);
      continue;
    }
    const std::optional<FileSystemIdentity> fs = IdentifyFileSystem(path);
    // A folder on the root file system gets no line, and neither does one that IdentifyFileSystem
    // cannot identify.
    if (fs && fs->mountPoint != "/") after[path] = fs->mountPoint;
  }
  // Comparing first avoids a rewrite, and it leaves a file that needs no lines without a section.
  if (after == before) return true;
  const std::u16string section = Utf8ToUtf16(kSection);
  return ProfileFile::Update(
      configPath,
      [&](ProfileDocument& doc) {
        // Clearing the whole section first is what drops the lines of folders that left the
        // selection.
        doc.ClearSection(section);
        // Paths are case-sensitive keys: appended, never looked up.
        for (const auto& [path, mountPoint] : after) doc.Append(section, Utf8ToUtf16(path), Utf8ToUtf16(mountPoint));
      },
      /*create=*/false);
}

std::string SourceDisks::Problem(const std::string& path, const std::string& mountPoint) {
  const std::optional<FileSystemIdentity> now = IdentifyFileSystem(path);
  // A reachable folder passes at once when no mount point was remembered; otherwise it passes only
  // when IsPathBelow(mountPoint, now->mountPoint) is false.
  if (now && (mountPoint.empty() || !IsPathBelow(mountPoint, now->mountPoint))) return "";
  if (mountPoint.empty()) return path;
  // Probing the remembered mount point tells the two failures apart: if it is a mount point
  // itself, the disk is there and only the folder is missing.
  const std::optional<FileSystemIdentity> there = IdentifyFileSystem(mountPoint);
  if (there && there->mountPoint == mountPoint) return path;  // mounted; the folder itself is gone
  return path + ": its disk is not connected";
}

}  // namespace stowline
