/*
 * Reads and updates the run records kept in a configuration file beside its settings: last result,
 * failure count, backup dates, archive kinds and selection. Readers query one key through
 * ProfileFile or scan a section's raw lines. Writers go through ProfileFile::Update without
 * creating the file, so each writer needs the file to exist already. The retry decision combines a
 * status prefix match, the file's 1057 key, its failure count and whether the scheduler's stop
 * event can be opened.
 */
#include "config/ConfigFile.h"

#include "platform/FileUtil.h"
#include "platform/NamedEvent.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileNumber.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

// Statuses that the scheduler retries; compared on their first 28 units.
const char* const kTransientFailures[] = {
    "Failure - Couldn't read file (%s)",
    "Failure - Target directory doesn't exist (%s)",
    "Failure - Couldn't create zip file (%s)",
    "Failure - Couldn't establish connection (%d)",
    "Failure - Couldn't open remote file (%d)",
    "Failure - Couldn't upload file part (%d)",
    "Failure - Couldn't close remote file (%d)",
    "Failure - Source directory doesn't exist (%s)",
};
// 28 units cover "Failure - " and the start of each message, so the %s or %d detail that follows
// never takes part in the match.
constexpr size_t kCompareUnits = 28;

// The lines of a section as the line scanners see them: from the line that is
// exactly "[name]" up to the next line starting with "[".
std::vector<std::pair<std::u16string, std::u16string>> ScanSection(const std::string& path,
                                                                  std::u16string_view header) {
  // When no line equals the header, i reaches the end and nothing is read; lines without "=" are
  // skipped, and duplicate keys are all kept in file order.
  std::vector<std::pair<std::u16string, std::u16string>> out;
  const ProfileDocument doc = ProfileFile::Load(path);
  const auto& lines = doc.Lines();
  size_t i = 0;
  while (i < lines.size() && lines[i] != header) ++i;
  for (++i; i < lines.size() && (lines[i].empty() || lines[i][0] != u'['); ++i) {
    size_t eq = lines[i].find(u'=');
    if (eq == std::u16string::npos) continue;
    out.emplace_back(lines[i].substr(0, eq), lines[i].substr(eq + 1));
  }
  return out;
}

// Removes the lines of a section keyed by numbers that `drop` accepts.
bool RemoveNumberedKeys(const std::string& path, std::u16string_view section,
                        const std::function<bool(int64_t)>& drop) {
  if (!PathExists(path)) return false;
  return ProfileFile::Update(
      path,
      [&](ProfileDocument& doc) {
        // Each key of the section is parsed as a number and handed to drop, and the keys it
        // accepts are removed.
        doc.RemoveKeys(section, [&](const std::u16string& key) { return drop(ParseProfileNumber(Utf16ToUtf8(key))); });
      },
      /*create=*/false);
}

// Newlines become tabs so that a status of several lines fits on one profile line.
std::string Tabbed(std::string text) {
  for (char& c : text)
    if (c == '\n') c = '\t';
  return text;
}

}  // namespace

ConfigNumber ConfigFile::ReadNumber(const std::string& path, const std::string& key,
                                    int64_t defaultValue, const std::string& section) {
  auto text = ProfileFile::Read(path, section, key);
  // The flag tells a stored value from a fallback: a missing or empty key gives the default with
  // false.
  if (!text || text->empty()) return {defaultValue, false};
  return {ParseProfileNumber(*text), true};
}

ConfigNumber ConfigFile::ReadNumber(const std::string& path, int key, int64_t defaultValue) {
  return ReadNumber(path, std::to_string(key), defaultValue);
}

std::string ConfigFile::ReadText(const std::string& path, const std::string& key,
                                 const std::string& section) {
  return ProfileFile::Read(path, section, key).value_or("");
}

std::string ConfigFile::ReadText(const std::string& path, int key) {
  return ReadText(path, std::to_string(key));
}

bool ConfigFile::Ensure(const std::string& path) { return ProfileFile::Ensure(path); }

std::map<std::string, std::string> ConfigFile::ReadSelection(const std::string& path) {
  std::map<std::string, std::string> out;
  for (auto& [key, value] : ScanSection(path, u"[Selection]"))
    if (value == u"2" || value == u"3") out[Utf16ToUtf8(key)] = Utf16ToUtf8(value);
  return out;
}

std::vector<std::pair<int64_t, std::string>> ConfigFile::ReadBackupDates(const std::string& path) {
  std::vector<std::pair<int64_t, std::string>> out;
  for (auto& [key, value] : ScanSection(path, u"[BackupDates]"))
    out.emplace_back(ParseProfileNumber(Utf16ToUtf8(key)), Utf16ToUtf8(value));
  return out;
}

bool ConfigFile::WriteResult(const std::string& path, int64_t startTime,
                             const std::string& status) {
  if (!PathExists(path)) return false;
  // The start time serves both as the LastRun date and as the key of the BackupDates entry that
  // holds this result.
  const std::u16string time = Utf8ToUtf16(std::to_string(startTime));
  const std::u16string result = Utf8ToUtf16(Tabbed(status));
  return ProfileFile::Update(
      path,
      [&](ProfileDocument& doc) {
        doc.Set(u"LastRun", u"Date", time);
        doc.Set(u"LastRun", u"Result", result);
        doc.Set(u"BackupDates", time, result);
      },
      /*create=*/false);
}

bool ConfigFile::RemoveBackupDates(const std::string& path, const std::function<bool(int64_t)>& drop) {
  return RemoveNumberedKeys(path, u"BackupDates", drop);
}

std::map<int64_t, bool> ConfigFile::ReadArchiveKinds(const std::string& path) {
  std::map<int64_t, bool> out;
  for (auto& [key, value] : ScanSection(path, u"[ArchiveKinds]"))
    out[ParseProfileNumber(Utf16ToUtf8(key))] = value == u"0";
  return out;
}

bool ConfigFile::WriteArchiveKinds(const std::string& path, const std::map<int64_t, bool>& kinds) {
  if (!PathExists(path)) return false;
  // An empty map reports success without rewriting the file.
  if (kinds.empty()) return true;
  return ProfileFile::Update(
      path,
      [&](ProfileDocument& doc) {
        // The value is the archive comment's key 1057: 0 full, 1 incremental.
        for (const auto& [date, full] : kinds)
          doc.Set(u"ArchiveKinds", Utf8ToUtf16(std::to_string(date)), full ? u"0" : u"1");
      },
      /*create=*/false);
}

bool ConfigFile::RemoveArchiveKinds(const std::string& path, const std::function<bool(int64_t)>& drop) {
  return RemoveNumberedKeys(path, u"ArchiveKinds", drop);
}

bool ConfigFile::WriteFailureCount(const std::string& path, int count) {
  if (!PathExists(path)) return false;
  return ProfileFile::Update(
      path,
      [&](ProfileDocument& doc) {
        doc.Set(u"LastRun", u"FailureCount", Utf8ToUtf16(std::to_string(count)));
      },
      /*create=*/false);
}

bool ConfigFile::IsTransientFailure(const std::string& status) {
  std::u16string head = Utf8ToUtf16(status).substr(0, kCompareUnits);
  for (const char* text : kTransientFailures) {
    if (EqualsIgnoreAsciiCase(head, Utf8ToUtf16(text).substr(0, kCompareUnits))) return true;
  }
  return false;
}

bool ConfigFile::WillBeRetried(const std::string& path, const std::string& status) {
  if (!IsTransientFailure(status)) return false;
  const std::u16string head = Utf8ToUtf16(status).substr(0, kCompareUnits);
  // A "Couldn't read file" failure is not retried when key 1057 is 0 or absent.
  if (EqualsIgnoreAsciiCase(head, Utf8ToUtf16(kTransientFailures[0]).substr(0, kCompareUnits)) &&
      ReadNumber(path, 1057, 0).value == 0)
    return false;
  // Three or more recorded failures end retries; otherwise a retry is reported only while the
  // scheduler's stop event can be opened.
  if (ReadNumber(path, "FailureCount", 0, "LastRun").value >= 3) return false;
  // The scheduler holds its stop event for as long as it runs.
  return NamedEvent::Open(kStopEventName) != nullptr;
}

std::optional<int> ConfigFile::NextFailureCount(int count, const std::string& status) {
  // Transient failures count 1, 2, 3 and a fourth wraps back to 1; a status starting with
  // "Success" resets the count to 0; any other status gives no value.
  if (IsTransientFailure(status)) return count + 1 == 4 ? 1 : count + 1;
  if (StartsWithIgnoreAsciiCase(status, "Success")) return 0;
  return std::nullopt;
}

}  // namespace stowline
