// Keep rules: after a successful backup the backup sets no rule keeps leave
// the target, archives first and their "BackupDates" lines after, so that an
// end in between leaves at worst a listed date whose archive is missing.
#include <algorithm>
#include <climits>
#include <set>

#include "config/ConfigFile.h"
#include "engine/CZipperImplementation.h"
#include "platform/Utf.h"
#include "targets/TransferState.h"

namespace stowline {

std::function<void()>& CZipperImplementation::PruneHook() {
  static std::function<void()> hook;
  return hook;
}

void CZipperImplementation::SetPruneHookForTesting(std::function<void()> hook) { PruneHook() = std::move(hook); }

// Removes an archive, then its volumes. False when the archive itself stays.
bool CZipperImplementation::RemoveArchive(const TargetArchive& archive, PruneReport& report) {
  auto remove = [&](const std::string& name) {
    LastTransferError.clear();
    target_->DeleteFile(targetFolder_ + name);
    if (LastTransferError.empty()) {
      report.removed.push_back(name);
      return true;
    }
    report.failed.push_back(name);
    logLines_.push_back(LastTransferError);
    return false;
  };
  if (!remove(archive.name)) return false;
  for (const std::string& volume : archive.volumes) remove(volume);
  return true;
}

void CZipperImplementation::PruneBackupSets(bool dryRun, PruneReport& report) {
  const KeepRules rules{config_.keepSets, config_.keepDays};
  std::vector<std::string> listing;
  std::string error;
  if (rules.KeepsAll() || !ListTarget(listing, error)) {
    if (config_.hasRetention && !dryRun) ConfigFile::WriteArchiveKinds(configurationPath_, learnedKinds_);
    if (!rules.KeepsAll()) {
      report.failure = "Warning - Couldn't list the target to remove old backup sets: " + error;
      logLines_.push_back(report.failure);
    }
    return;
  }
  std::vector<TargetArchive> archives = BackupSets::Select(listing, *archiveName_);
  if (archives.empty()) return;
  for (TargetArchive& a : archives) a.full = ArchiveIsFull(a);
  const std::vector<BackupSet> sets = BackupSets::Group(archives);
  const size_t removable = BackupSets::Removable(sets, archives, rules, startTime_);
  const int64_t keptFrom = archives[sets[removable].first].date;

  // The first kept archive must be a full backup by its own comment: a wrong
  // record would take away archives that kept dates need.
  if (removable > 0) {
    const TargetArchive& boundary = archives[sets[removable].first];
    ZipFileFunctions io;
    target_->GetFileFunctions(io);
    if (BackupSets::ReadIsFull(targetFolder_ + boundary.name, io) != std::optional<bool>(true)) {
      const std::string text = "Warning - Couldn't read the backup set of " + boundary.name + ", no archive was removed";
      logLines_.push_back(text);
      report.failure = text;
      learnedKinds_.erase(boundary.date);
      ConfigFile::RemoveArchiveKinds(configurationPath_, [&](int64_t d) { return d == boundary.date; });
      return;
    }
  }

  std::vector<std::string> orphans;
  for (const auto& [date, name] : BackupSets::OrphanVolumes(listing, *archiveName_))
    if (date < keptFrom) orphans.push_back(name);
  if (dryRun) {
    for (size_t s = 0; s < removable; ++s)
      for (size_t i = sets[s].first; i <= sets[s].last; ++i) {
        report.removed.push_back(archives[i].name);
        for (const std::string& v : archives[i].volumes) report.removed.push_back(v);
      }
    report.removed.insert(report.removed.end(), orphans.begin(), orphans.end());
    return;
  }

  // Newest first within a set: what a failure leaves is the set's full
  // archive and the incrementals right after it, still a working chain.
  PruneReport attempt;
  for (size_t s = 0; s < removable && !IsStopRequested(); ++s)
    for (size_t i = sets[s].last + 1; i-- > sets[s].first;)
      if (!RemoveArchive(archives[i], attempt)) break;
  for (const std::string& name : orphans) {
    LastTransferError.clear();
    target_->DeleteFile(targetFolder_ + name);
    (LastTransferError.empty() ? attempt.removed : attempt.failed).push_back(name);
  }

  // Every target reports a failed removal; a listing right after removals
  // may still show the removed files (the cloud's node tree).
  std::vector<std::string> after = listing;
  std::erase_if(after, [&](const std::string& n) {
    return std::find(attempt.removed.begin(), attempt.removed.end(), n) != attempt.removed.end();
  });
  const std::set<std::string> present(after.begin(), after.end());
  for (const std::string& name : attempt.removed) {
    report.removed.push_back(name);
    logLines_.push_back("Removed old archive: " + name);
    if (name.size() >= 4 && EqualsIgnoreAsciiCase(std::string_view(name).substr(name.size() - 4), ".zip"))
      ++archivesRemoved_;
  }
  for (const std::string& name : attempt.failed) {
    report.failed.push_back(name);
    logLines_.push_back("Warning - Couldn't remove old archive (" + name + "), tried again after the next run");
  }

  if (PruneHook()) PruneHook()();
  ForgetRemovedDates(archives, sets, removable, after);
  if (config_.hasRetention) {
    std::set<int64_t> kept;
    for (const TargetArchive& a : archives)
      if (present.count(a.name)) kept.insert(a.date);
    std::erase_if(learnedKinds_, [&](const auto& kind) { return !kept.count(kind.first); });
    ConfigFile::RemoveArchiveKinds(configurationPath_, [&](int64_t d) { return !kept.count(d); });
    ConfigFile::WriteArchiveKinds(configurationPath_, learnedKinds_);
  }
}

// Drops the "BackupDates" lines older than the kept sets whose dates can no
// longer be restored: their set's first archive is gone, or (a successful
// backup) their own archive is.
void CZipperImplementation::ForgetRemovedDates(const std::vector<TargetArchive>& before,
                                               const std::vector<BackupSet>& sets, size_t removable,
                                               const std::vector<std::string>& listing) {
  const int64_t keptFrom = before[sets[removable].first].date;
  const std::set<std::string> present(listing.begin(), listing.end());
  std::set<int64_t> forget;
  for (const auto& [start, result] : ConfigFile::ReadBackupDates(configurationPath_)) {
    if (start >= keptFrom) continue;
    const BackupSet* own = nullptr;
    for (const BackupSet& set : sets)
      if (before[set.first].date <= start) own = &set;
    const bool setThere = own != nullptr && present.count(before[own->first].name);
    const bool ownGone = EqualsIgnoreAsciiCase(result, "Success") &&
                         !present.count(archiveName_->ArchiveNameForDate(start));
    if (!setThere || ownGone) forget.insert(start);
  }
  if (!forget.empty())
    ConfigFile::RemoveBackupDates(configurationPath_, [&](int64_t start) { return forget.count(start) > 0; });
}

}  // namespace stowline
