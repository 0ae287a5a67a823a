#include "platform/ProfileFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/FileUtil.h"
#include "platform/UniqueFd.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

constexpr mode_t kPrivateMode = 0600;

std::u16string CutValue(std::u16string value) {
  if (value.size() > ProfileFile::kMaxValueUnits) value.resize(ProfileFile::kMaxValueUnits);
  return value;
}

// Opens and exclusively locks the file that is at `path` now. A writer that
// renamed a new file over the path while we waited for the lock leaves us
// holding a stale inode, so the identity is checked and the open retried.
// Every retry means another writer finished, so this ends; a short random
// pause keeps two busy writers from taking turns ahead of a third forever.
UniqueFd OpenLocked(const std::string& path, bool create) {
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  static thread_local std::minstd_rand random(static_cast<unsigned>(::getpid()));
  for (int attempt = 0;; ++attempt) {
    UniqueFd fd(::open(path.c_str(), flags, kPrivateMode));
    if (!fd.Valid()) return fd;
    while (::flock(fd.Get(), LOCK_EX) != 0) {
      if (errno != EINTR) return UniqueFd();
    }
    struct stat held, current;
    if (::fstat(fd.Get(), &held) != 0) return UniqueFd();
    const bool present = ::stat(path.c_str(), &current) == 0;
    if (present && held.st_dev == current.st_dev && held.st_ino == current.st_ino) return fd;
    if (!present && !create) return UniqueFd();  // removed meanwhile
    if (attempt >= 8) ::usleep(random() % 2000);
  }
}

}  // namespace

ProfileDocument ProfileFile::Load(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  return bytes ? ProfileDocument::FromBytes(*bytes) : ProfileDocument();
}

std::optional<std::string> ProfileFile::Read(const std::string& path, const std::string& section,
                                             const std::string& key) {
  auto value = Load(path).Get(Utf8ToUtf16(section), Utf8ToUtf16(key));
  if (!value) return std::nullopt;
  return Utf16ToUtf8(CutValue(std::move(*value)));
}

std::vector<std::pair<std::string, std::string>> ProfileFile::ReadSection(
    const std::string& path, const std::string& section) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [key, value] : Load(path).Section(Utf8ToUtf16(section)))
    out.emplace_back(Utf16ToUtf8(key), Utf16ToUtf8(CutValue(std::move(value))));
  return out;
}

bool ProfileFile::Update(const std::string& path,
                         const std::function<void(ProfileDocument&)>& editor, bool create) {
  UniqueFd fd = OpenLocked(path, create);
  if (!fd.Valid()) return false;
  struct stat st;
  auto bytes = ReadAll(fd.Get());
  if (!bytes || ::fstat(fd.Get(), &st) != 0) return false;
  bool valid = false;
  ProfileDocument doc = ProfileDocument::FromBytes(*bytes, &valid);
  // A file that is not UTF-16 reads as empty and is rewritten in the proper
  // form; what it held is kept aside first, so a hand-edited file is not lost.
  if (!valid && !bytes->empty() && !ReplaceFileAtomically(path + ".damaged", *bytes, kPrivateMode))
    return false;
  editor(doc);
  // The lock is held until the new file has replaced the old one.
  return ReplaceFileAtomically(path, doc.ToBytes(), st.st_mode & 07777);
}

bool ProfileFile::Write(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value) {
  return Update(path, [&](ProfileDocument& doc) {
    doc.Set(Utf8ToUtf16(section), Utf8ToUtf16(key), Utf8ToUtf16(value));
  });
}

bool ProfileFile::ClearSection(const std::string& path, const std::string& section) {
  return Update(path, [&](ProfileDocument& doc) { doc.ClearSection(Utf8ToUtf16(section)); });
}

bool ProfileFile::Ensure(const std::string& path) {
  if (PathExists(path)) return true;
  const std::string bytes = std::string("\xFF\xFE", 2) + Utf16LeBytes(u"[Settings]\r\n");
  // Write aside and link into place, so a concurrent creator's file is never clobbered.
  std::string temp = path + ".tmp-XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.Valid()) return false;
  bool ok = ::fchmod(fd.Get(), kPrivateMode) == 0 && WriteAll(fd.Get(), bytes) &&
            ::fsync(fd.Get()) == 0;
  fd.Reset();
  if (ok && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  ::unlink(temp.c_str());
  return ok && PathExists(path);
}

}  // namespace stowline
