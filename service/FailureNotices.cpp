#include "service/FailureNotices.h"

#include "platform/DesktopNotifier.h"
#include "platform/FileSystemIdentity.h"
#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"
#include "platform/Utf.h"
#include "service/Schedule.h"

namespace stowline {

namespace {

constexpr char kStopped[] = "Failure - Backup was interrupted";
constexpr char kLeadIn[] = "Backup has failed with the following status:\n";

void SendToDesktop(const FailureNotices::Notice& notice) {
  // A connection per notice: failures are rare, and the user's session bus
  // may come and go while the scheduler runs.
  DesktopNotifier notifier;
  notifier.Notify(notice.summary, notice.body);
}

}  // namespace

FailureNotices::FailureNotices(std::string folder, Sender sender)
    : folder_(std::move(folder)), sender_(sender ? std::move(sender) : Sender(SendToDesktop)) {}

void FailureNotices::Launched(pid_t pid, int32_t number, int64_t time) {
  running_[pid] = Run{number, time};
}

void FailureNotices::Ended(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) {
    auto it = running_.find(pid);
    if (it == running_.end()) continue;
    const Run run = it->second;
    running_.erase(it);
    if (folder_.empty()) continue;
    auto notice = FailureOf(folder_ + std::to_string(run.number) + ".slc", run.time);
    if (notice && Enabled()) sender_(*notice);
  }
}

std::optional<FailureNotices::Notice> FailureNotices::FailureOf(const std::string& path,
                                                                int64_t since) {
  // A missing or unreadable file reads as empty: no date, no result.
  const ProfileDocument doc = ProfileFile::Load(path);
  const ScheduleRecord record = ScheduleRecordFromDocument(0, doc);
  // An older date: this archiver recorded nothing (the configuration was
  // already running, or it could not be read).
  if (record.last_run < since || record.last_result.empty()) return std::nullopt;
  if (StartsWithIgnoreAsciiCase(record.last_result, "Success") ||
      EqualsIgnoreAsciiCase(record.last_result, kStopped))
    return std::nullopt;
  if (IsRetryableResult(record.last_result, record.incremental) && record.failure_count < 3)
    return std::nullopt;
  Notice notice;
  notice.summary = Utf16ToUtf8(doc.Get(u"Settings", u"1098").value_or(u""));
  if (notice.summary.empty()) notice.summary = "Stowline";
  // Line breaks of a status are kept as tabs in the file.
  std::string status = record.last_result;
  for (char& c : status)
    if (c == '\t') c = '\n';
  notice.body = kLeadIn + status;
  if (status.find(kDiskNotConnected) != std::string::npos) notice.body = "The backup disk is not connected.\n" + notice.body;
  return notice;
}

bool FailureNotices::Enabled() const {
  auto value = ProfileFile::Read(folder_ + "Stowline.ini", "Notify", "OnFailure");
  return !value || *value != "0";
}

}  // namespace stowline
