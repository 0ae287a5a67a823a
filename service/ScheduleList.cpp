#include "service/ScheduleList.h"

#include <limits>
#include <optional>

#include "platform/AppDirs.h"
#include "platform/FileUtil.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileNumber.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

constexpr std::string_view kSuffix = ".slc";

// The configuration number a file stands for, or nullopt. Only the exact name
// "<number>.slc" counts: the archiver is given the number and opens
// "<number>.slc", so a file such as "12 copy.slc" or "012.slc" would start a
// run of another (or no) configuration at every tick, or a second run of 12.
std::optional<int32_t> NumberOfFile(const std::string& name) {
  if (name.size() <= kSuffix.size()) return std::nullopt;
  const int64_t number = ParseProfileNumber(std::string_view(name).substr(0, name.size() - kSuffix.size()));
  if (number < 1 || number > std::numeric_limits<int32_t>::max()) return std::nullopt;
  if (name != std::to_string(number) + std::string(kSuffix)) return std::nullopt;
  return static_cast<int32_t>(number);
}

// A profile file's document, or nullopt when it cannot be read or parsed.
std::optional<ProfileDocument> LoadValid(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return std::nullopt;
  bool valid = false;
  ProfileDocument doc = ProfileDocument::FromBytes(*bytes, &valid);
  if (!valid) return std::nullopt;
  return doc;
}

std::optional<int32_t> FailureCountOf(const ProfileDocument& doc) {
  auto value = doc.Get(u"LastRun", u"FailureCount");
  if (!value || value->empty()) return 0;
  return static_cast<int32_t>(ParseProfileNumber(Utf16ToUtf8(*value)));
}

}  // namespace

ScheduleList::ScheduleList(std::string folder, Launcher launcher)
    : folder_(std::move(folder)), launcher_(std::move(launcher)) {}

std::string ScheduleList::ConfigPath(int32_t number) const {
  return folder_ + std::to_string(number) + std::string(kSuffix);
}

void ScheduleList::Build() {
  records_.clear();
  if (folder_.empty()) return;
  for (const std::string& name : FolderFileNames(folder_, kSuffix)) {
    auto number = NumberOfFile(name);
    if (!number) continue;
    auto doc = LoadValid(folder_ + name);
    if (!doc) continue;
    records_.push_back(ScheduleRecordFromDocument(*number, *doc));
  }
}

bool ScheduleList::EvaluateAll(int64_t now, const LocalTime& zone) {
  bool launched = false;
  for (const ScheduleRecord& record : records_)
    if (Evaluate(record, now, zone)) launched = true;
  return launched;
}

bool ScheduleList::Evaluate(const ScheduleRecord& record, int64_t now, const LocalTime& zone) {
  Verdict verdict = EvaluateSchedule(record, now, zone);
  // A run missed for want of its disk is made up as soon as the disk is back,
  // retries spent or not.
  if (verdict == Verdict::kNotDue && DiskIsBack(record)) verdict = Verdict::kDue;
  if (verdict == Verdict::kNotDue) return false;
  if (verdict == Verdict::kRetry && !ProbeFailureCount(record.number)) return false;
  // A configuration deleted since the list was built is not started.
  const std::string path = ConfigPath(record.number);
  if (!PathExists(path) || IsDirectory(path)) return false;
  return launcher_(record.number);
}

bool ScheduleList::DiskIsBack(const ScheduleRecord& record) const {
  if (!record.waiting_for_disk ||
      CompareFileSystem(record.target_disk, record.target) != DiskState::kPresent)
    return false;
  // The list may be older than the last run: that run must still be the one
  // that missed the disk.
  auto doc = LoadValid(ConfigPath(record.number));
  if (!doc) return false;
  const ScheduleRecord now = ScheduleRecordFromDocument(record.number, *doc);
  return now.waiting_for_disk && now.last_run == record.last_run;
}

bool ScheduleList::ProbeFailureCount(int32_t number) const {
  if (folder_.empty()) return false;
  const std::string path = ConfigPath(number);
  auto doc = LoadValid(path);
  if (!doc) return false;
  auto count = FailureCountOf(*doc);
  if (!count || *count >= 3) return false;

  // Rewrite the counter with the value found under the lock. A file that is
  // not a valid profile any more is left untouched.
  bool keep = true;
  std::string written;
  bool ok = ProfileFile::Update(
      path,
      [&](ProfileDocument& locked) {
        auto current = FailureCountOf(locked);
        if (locked.Lines().empty() || !current || *current >= 3) {
          keep = false;
          return;
        }
        written = std::to_string(*current);
        locked.Set(u"LastRun", u"FailureCount", Utf8ToUtf16(written));
      },
      /*create=*/false);
  if (!ok || !keep) return false;
  auto back = ProfileFile::Read(path, "LastRun", "FailureCount");
  return back && *back == written;
}

}  // namespace stowline
