/*
 * Verifies a configuration's archives by reading them whole through its target, without changing
 * anything there. Verify takes the run lock, loads the configuration, connects the target, and
 * lists the names that fit the pattern's wildcard. It then works out which archives recorded
 * successful backups expect, orders the chosen archives by the date their names carry, and passes
 * each present one to CheckArchive. CheckArchive walks the central directory and gives each file
 * member to CheckMember, which reads it to its end so the reader can compare CRC-32 and size.
 * Problems collect as text in each ArchiveCheck; failure_ holds why the run as a whole failed.
 */
#include "engine/ArchiveVerifier.h"

#include <algorithm>
#include <map>
#include <memory>

#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/Scrambler.h"
#include "config/TargetDisk.h"
#include "engine/ArchiveName.h"
#include "engine/BackupSets.h"
#include "engine/RunControl.h"
#include "fsenum/PathMatch.h"
#include "platform/RunLock.h"
#include "platform/Utf.h"
#include "targets/TargetFactory.h"

namespace stowline {

namespace {

// Size of the one buffer CheckArchive allocates and reuses for every member's reads.
constexpr size_t kReadBuffer = 65536;

// A null pointer means no stop can be asked for.
bool Stopped(std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

std::string Damage(const std::string& what, int code) {
  return what + " (" + ZipResultText(code) + ")";
}

// Reads one member to its end; false after noting what is wrong.
bool CheckMember(ZipReader& reader, const ZipMemberEntry& entry, char* buffer, ArchiveCheck& check,
                 ProgressMeter* meter, RunControl* control) {
  // Built only with a meter, since only Publish uses it.
  const std::string text = meter ? "Checking file: " + entry.name : std::string();
  int r = reader.OpenMember();
  if (r != kZipOk) {
    check.problems.push_back(Damage("member " + entry.name + " cannot be opened", r));
    return false;
  }
  uint64_t total = 0;
  for (;;) {
    // A positive result is a byte count, 0 is the member's end, and a negative one is an error
    // code.
    int64_t n = reader.ReadMember(buffer, kReadBuffer);
    if (n == 0) break;
    if (n < 0) {
      // CheckArchive goes on to the next member after a failure, so the open member is closed
      // first.
      reader.CloseMember();
      check.problems.push_back(Damage("member " + entry.name + " cannot be read", static_cast<int>(n)));
      return false;
    }
    total += static_cast<uint64_t>(n);
    if (meter) {
      meter->AddBytes(static_cast<uint64_t>(n));
      // The member's own percentage, e.g. 32768 of 65536 bytes gives 50; the floor of 1 keeps an
      // empty member from dividing by zero.
      meter->Publish(control, text, static_cast<int>(total * 100 / std::max<uint64_t>(1, entry.uncompressed_size)),
                     false);
    }
  }
  // The CRC-32 outcome comes from closing, once all the data has passed through the reader.
  r = reader.CloseMember();
  if (r == kZipCrcMismatch) {
    check.problems.push_back("member " + entry.name + ": CRC-32 mismatch");
    return false;
  }
  if (r != kZipOk) {
    check.problems.push_back(Damage("member " + entry.name + " cannot be read", r));
    return false;
  }
  // A read that came up short or long is caught even when closing reported success.
  if (total != entry.uncompressed_size) {
    check.problems.push_back("member " + entry.name + ": " + std::to_string(total) + " bytes instead of " +
                             std::to_string(entry.uncompressed_size));
    return false;
  }
  // Counts only members that passed every check.
  ++check.files;
  return true;
}

}  // namespace

ArchiveVerifier::ArchiveVerifier(std::string configurationPath, std::atomic<bool>* stop, RunControl* control)
    : configurationPath_(std::move(configurationPath)), stop_(stop), control_(control) {}

// Unreadable archives and members whose info fails are skipped silently, and folders are left out
// to match CheckArchive, so the totals only scale the meter.
void ArchiveVerifier::CountArchive(const std::string& path, const ZipFileFunctions& io, uint64_t* files,
                                   uint64_t* bytes) {
  std::unique_ptr<ZipReader> reader;
  if (ZipReader::Open(path, io, &reader) != kZipOk) return;
  // The loop ends at the first result that is not kZipOk, end of list included.
  for (int r = reader->GoToFirstMember(); r == kZipOk; r = reader->GoToNextMember()) {
    ZipMemberEntry entry;
    if (reader->GetMemberInfo(&entry) != kZipOk || entry.IsFolder()) continue;
    ++*files;
    *bytes += entry.uncompressed_size;
  }
}

void ArchiveVerifier::CheckArchive(const std::string& path, const ZipFileFunctions& io,
                                   ArchiveCheck& check, std::atomic<bool>* stop, ProgressMeter* meter,
                                   RunControl* control) {
  std::unique_ptr<ZipReader> reader;
  int r = ZipReader::Open(path, io, &reader);
  if (r != kZipOk) {
    check.state = ArchiveCheck::State::kDamaged;
    check.problems.push_back(Damage("not a readable ZIP archive, or a volume is missing", r));
    return;
  }
  std::unique_ptr<char[]> buffer(new char[kReadBuffer]);
  uint64_t entries = 0;
  // On a stop the loop ends with r still kZipOk, so neither directory check below adds a problem.
  for (r = reader->GoToFirstMember(); r == kZipOk && !Stopped(stop); r = reader->GoToNextMember()) {
    ++entries;
    ZipMemberEntry entry;
    int info = reader->GetMemberInfo(&entry);
    if (info != kZipOk) {
      // The member is named by its 1-based position as well, since its name may not have been
      // filled in.
      check.problems.push_back(Damage("member " + std::to_string(entries) + " (" + entry.name + ")", info));
      continue;
    }
    if (entry.IsFolder()) continue;
    CheckMember(*reader, entry, buffer.get(), check, meter, control);
    // Counted for the meter whether or not the member passed.
    if (meter) meter->AddFile();
  }
  // Otherwise the walked count is compared with the end record's, e.g. 10 walked against 12
  // recorded, unless the record's count is unknown.
  if (r != kZipOk && r != kZipEndOfList) check.problems.push_back(Damage("central directory damaged", r));
  else if (r == kZipEndOfList && reader->EntryCount() != ZipReader::kUnknownEntryCount && entries != reader->EntryCount())
    check.problems.push_back("central directory holds " + std::to_string(entries) + " entries, its end record " +
                             std::to_string(reader->EntryCount()));
  // Any problem, from a member or the directory, marks the archive damaged; one without problems
  // keeps the state it came in with.
  if (!check.problems.empty()) check.state = ArchiveCheck::State::kDamaged;
}

bool ArchiveVerifier::Verify(std::optional<int64_t> date, std::vector<ArchiveCheck>& checks) {
  // Cleared first, so a failed call leaves no results from an earlier one.
  checks.clear();
  failure_.clear();
  // A backup in progress would show its unfinished archive as damaged; its
  // lock also keeps the session write below from crossing the run's own.
  RunLock::Status status = RunLock::Status::kFailed;
  std::unique_ptr<RunLock> lock = RunLock::TryAcquire(configurationPath_, &status);
  // Only kBusy refuses; any other status lets the run go on.
  if (status == RunLock::Status::kBusy) {
    failure_ = kAlreadyRunningText;
    return false;
  }
  const std::string appFolder = ApplicationFolder(true);
  const BackupConfiguration config =
      BackupConfiguration::Load(configurationPath_, Scrambler::FromSettings(AppSettings(appFolder)),
                                BackupConfiguration::EngineDefaults());
  std::unique_ptr<CTargetWrapper> target = CreateTarget(config.targetKind, appFolder);
  std::string folder = config.targetDirectory, host, error;
  // An empty mount point would show every archive as missing.
  if (config.targetKind == kTargetFolder) failure_ = TargetDisk::Refusal(configurationPath_, folder);
  // failure_ was cleared above, so only the folder target's refusal can be set here.
  if (!failure_.empty()) return false;
  if (!target->PreparePath(folder, host, error)) {
    failure_ = error;
    return false;
  }
  // Loaded before connecting and saved only by a run that gets past connecting.
  target->LoadSession(configurationPath_);
  if (!target->Connect(host, folder, config.userName, config.password, error)) {
    failure_ = error;
    return false;
  }

  const ArchiveName names(config.pattern);
  std::vector<std::string> listed;
  bool found = false;
  // A failed listing records its error and falls through: the checks are skipped, but the target
  // is still disconnected below.
  if (!target->FindFirst(found, folder, error)) {
    failure_ = error;
  } else {
    while (found) {
      bool isFile = false;
      std::string name;
      uint64_t size = 0;
      target->FindNext(found, isFile, name, size);
      if (isFile && PathMatchSpec(name, names.WildcardName())) listed.push_back(name);
    }
    target->FindClose();
  }

  // The archives recorded successful backups wrote (the ones a restore reads).
  std::vector<std::string> expected;
  const bool incremental = config.incremental != 0;
  // A non-incremental configuration at a date needs its single archive only.
  if (date && !incremental) {
    expected.push_back(names.ArchiveNameForDate(*date));
  } else {
    // Sorted by start time on a copy; the stable sort keeps equal times in recorded order.
    std::vector<std::pair<int64_t, std::string>> dates = config.backupDates;
    std::stable_sort(dates.begin(), dates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [start, result] : dates)
      if (EqualsIgnoreAsciiCase(result, "Success") && (!date || start <= *date))
        expected.push_back(names.ArchiveNameForDate(start));
  }
  // A date needs its backup set only: back to the newest full archive.
  if (date && incremental) {
    ZipFileFunctions io;
    // From the newest expected archive back, e.g. A B C D with C full leaves C D; archives not
    // listed are skipped, and with no full one found (or an unreadable comment) all are kept.
    for (size_t i = expected.size(); i-- > 0;) {
      if (std::find(listed.begin(), listed.end(), expected[i]) == listed.end()) continue;
      // The file functions are fetched again before each archive is opened.
      target->GetFileFunctions(io);
      if (BackupSets::ReadIsFull(folder + expected[i], io).value_or(false)) {
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  if (failure_.empty() && date && expected.empty())
    failure_ = "Failure - No successful backup up to that date";

  // Keyed by parsed date and name, so the checks come out oldest first, by name within a date.
  std::map<std::pair<int64_t, std::string>, ArchiveCheck> chosen;
  auto choose = [&](const std::string& name, ArchiveCheck::State state) {
    ArchiveCheck check;
    check.name = name;
    check.state = state;
    if (state == ArchiveCheck::State::kMissing) check.problems.push_back("missing from the target");
    // emplace keeps the first entry for a key: an expected archive already chosen from the listing
    // stays intact, and only the missing ones are added.
    chosen.emplace(std::pair{names.ParseArchiveDate(name), name}, check);
  };
  if (failure_.empty()) {
    // Without a date every listed archive is checked, even one no successful backup recorded.
    if (!date)
      for (const std::string& name : listed) choose(name, ArchiveCheck::State::kIntact);
    for (const std::string& want : expected) {
      auto it = std::find(listed.begin(), listed.end(), want);
      // A pattern without every date field leaves wildcards in the name.
      if (it == listed.end() && want.find('?') != std::string::npos)
        it = std::find_if(listed.begin(), listed.end(),
                          [&](const std::string& n) { return PathMatchSpec(n, want); });
      // A wildcard match records the real listed name.
      choose(it == listed.end() ? want : *it,
             it == listed.end() ? ArchiveCheck::State::kMissing : ArchiveCheck::State::kIntact);
    }
    ZipFileFunctions io;
    // The counting pass runs only when progress is reported.
    if (control_) {
      // The totals come from the central directories, read once more here.
      uint64_t files = 0, bytes = 0;
      for (auto& [key, check] : chosen) {
        if (Stopped(stop_) || check.state == ArchiveCheck::State::kMissing) continue;
        target->GetFileFunctions(io);
        CountArchive(folder + check.name, io, &files, &bytes);
      }
      meter_.SetTotals(files, bytes);
    }
    for (auto& [key, check] : chosen) {
      if (Stopped(stop_)) break;
      if (check.state == ArchiveCheck::State::kMissing) continue;
      target->GetFileFunctions(io);
      if (control_) meter_.Publish(control_, "Checking archive: " + check.name, 0, true);
      // The meter is passed only with a RunControl to publish to.
      CheckArchive(folder + check.name, io, check, stop_, control_ ? &meter_ : nullptr, control_);
    }
    // A stop makes the run fail even if every archive was read.
    if (Stopped(stop_)) {
      failure_ = "Failure - Verification was interrupted";
    } else if (control_) {
      meter_.Settle();
      meter_.Publish(control_, "Total number of files checked: " + std::to_string(meter_.Counts().filesDone), 100,
                     true);
    }
  }
  // Reached also when failure_ was set after connecting, so the session is always saved once
  // connected.
  target->Disconnect();
  target->SaveSession(configurationPath_);
  // Moved out in map order: oldest date first.
  for (auto& [key, check] : chosen) checks.push_back(std::move(check));
  // Damaged or missing archives still return true; the caller must inspect each check.
  return failure_.empty();
}

}  // namespace stowline
