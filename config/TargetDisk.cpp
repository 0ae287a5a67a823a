/*
 * Stores and checks the [TargetDisk] record through ProfileFile. Read turns the five keys into a
 * TargetDisk, and Remember and RememberIfNew write them from IdentifyFileSystem. Check and Refusal
 * compare the stored identity with the target's current file system and build a run's failure
 * status from the result. Paths are always compared without trailing slashes, so "/mnt/usb/" and
 * "/mnt/usb" name the same record.
 */
#include "config/TargetDisk.h"

#include "platform/ProfileFile.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

// The size check keeps a lone "/" so that the root never becomes empty; "/mnt/usb//" becomes
// "/mnt/usb".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::u16string Wide(const char* text) { return Utf8ToUtf16(text); }

}  // namespace

std::optional<TargetDisk> TargetDisk::Read(const std::string& configPath) {
  const ProfileDocument doc = ProfileFile::Load(configPath);
  const std::u16string section = Wide(kSection);
  auto value = [&](const char* key) { return Utf16ToUtf8(doc.Get(section, Wide(key)).value_or(u"")); };
  TargetDisk disk;
  disk.path = value("Path");
  disk.fileSystem.uuid = value("UUID");
  disk.fileSystem.source = value("Source");
  disk.fileSystem.type = value("Type");
  disk.fileSystem.mountPoint = value("MountPoint");
  // A record without a path or a mount point counts as none; UUID, source and type may be empty.
  if (disk.path.empty() || disk.fileSystem.mountPoint.empty()) return std::nullopt;
  return disk;
}

bool TargetDisk::Remember(const std::string& configPath, const std::string& target) {
  const std::optional<FileSystemIdentity> fs = IdentifyFileSystem(target);
  // When the target cannot be identified nothing is written, so any earlier record stays as it
  // was.
  if (!fs) return false;
  const std::u16string section = Wide(kSection);
  return ProfileFile::Update(
      configPath,
      [&](ProfileDocument& doc) {
        doc.Set(section, u"Path", Utf8ToUtf16(WithoutTrailingSlash(target)));
        doc.Set(section, u"UUID", Utf8ToUtf16(fs->uuid));
        doc.Set(section, u"Source", Utf8ToUtf16(fs->source));
        doc.Set(section, u"Type", Utf8ToUtf16(fs->type));
        doc.Set(section, u"MountPoint", Utf8ToUtf16(fs->mountPoint));
      },
      /*create=*/false);
}

bool TargetDisk::RememberIfNew(const std::string& configPath, const std::string& target) {
  const std::optional<TargetDisk> disk = Read(configPath);
  // The probe and the write are skipped when the record already names this target, whatever disk
  // holds it now.
  if (disk && disk->path == WithoutTrailingSlash(target)) return true;
  return Remember(configPath, target);
}

TargetDisk::State TargetDisk::Check(const std::string& configPath, const std::string& target) {
  const std::optional<TargetDisk> disk = Read(configPath);
  // A missing record, or one taken for another path, gives kUnchecked, and the target is then used
  // as it is.
  if (!disk || disk->path != WithoutTrailingSlash(target)) return State::kUnchecked;
  return CompareFileSystem(disk->fileSystem, target);
}

std::string TargetDisk::FailureText(State state, const std::string& target) {
  const std::string path = WithoutTrailingSlash(target);
  switch (state) {
    case State::kNotConnected:
      return "Failure - Target directory doesn't exist (" + path + ": " + kDiskNotConnected + ")";
    case State::kOtherDisk:
      // kOtherDiskStatus already ends with the opening parenthesis, so only the path and the
      // closing one are added.
      return kOtherDiskStatus + path + ")";
    // Every other state, kUnchecked included, gives "" and lets the run go on.
    default:
      return "";
  }
}

std::string TargetDisk::Refusal(const std::string& configPath, const std::string& target) {
  return FailureText(Check(configPath, target), target);
}

}  // namespace stowline
