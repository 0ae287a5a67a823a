/*
 * Runs each engine operation in one shape: Backup, Restore and Prune first take the run lock, then
 * Prepare resets the counters, loads the configuration, rebuilds and connects the target and
 * derives archive names and dates, and for an incremental backup or a listing reads the target's
 * archives into a catalogue. The operation then does its own work. Backup and Restore end with
 * RecordResult. A failure met on the way is kept in statusOverride_, which is also the failure
 * text. Backup picks the newest backup set through CurrentSet and ArchiveIsFull and turns full
 * when ChooseFullBackup finds the rhythm due. The clock and the upload sleep are function-local
 * statics that tests replace and an empty function restores.
 */
#include "engine/CZipperImplementation.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/ConfigFile.h"
#include "config/Scrambler.h"
#include "config/SourceDisks.h"
#include "config/TargetDisk.h"
#include "fsenum/PathMatch.h"
#include "platform/ProfileNumber.h"
#include "platform/Utf.h"
#include "targets/TargetFactory.h"
#include "targets/TransferState.h"

namespace stowline {

namespace {

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int64_t SystemNow() { return static_cast<int64_t>(std::time(nullptr)); }

// A function-local static, so every Now call reads whatever SetClockForTesting last installed.
std::function<int64_t()>& Clock() {
  static std::function<int64_t()> clock = SystemNow;
  return clock;
}

int64_t Now() { return Clock()(); }

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

std::function<void(int)>& CZipperImplementation::UploadSleep() {
  static std::function<void(int)> sleep = RealSleep;
  return sleep;
}

void CZipperImplementation::SetSleepForTesting(std::function<void(int)> sleep) {
  // An empty function puts the real sleep back rather than leaving nothing to call.
  UploadSleep() = sleep ? std::move(sleep) : RealSleep;
}

void CZipperImplementation::SetClockForTesting(std::function<int64_t()> clock) {
  Clock() = clock ? std::move(clock) : SystemNow;
}

CZipperImplementation::CZipperImplementation(std::string configurationPath, RunControl* runControl)
    : configurationPath_(std::move(configurationPath)), runControl_(runControl) {
  appFolder_ = ApplicationFolder(false);
  // A folder target at first; Prepare replaces it with the configuration's kind.
  target_ = CreateTarget(kTargetFolder, appFolder_);
  // When this is null and the caller gave no flag, IsStopRequested reports no stop.
  stopEvent_ = NamedEvent::Open(kStopEventName);
}

CZipperImplementation::~CZipperImplementation() {
  // Pending work is dropped before an open archive is closed with an empty comment, and the
  // session is saved after disconnecting so a later Prepare can load it.
  pendingFiles_.clear();
  folders_.clear();
  if (writer_) CloseArchive("");
  if (target_) {
    target_->Disconnect();
    target_->SaveSession(configurationPath_);
    target_.reset();
  }
}

// ---- Operations ----------------------------------------------------------

void CZipperImplementation::Backup() {
  // A busy lock ends the backup here with nothing recorded; the refusal is already in
  // statusOverride_ and the run control.
  if (!TakeRunLock()) return;
  mode_ = ModeBackup;
  fileMap_ = nullptr;  // a backup keeps its catalogue_ to itself
  scanned_ = false;
  volumeContinuation_ = false;
  volumeCount_ = 0;
  bool ok = Prepare();
  if (ok) {
    // Earlier partial archives go only once preparation succeeded; the loop calls ProcessArchive
    // again while it leaves volumeContinuation_ set.
    RemovePartialArchives();
    do {
      ok = ProcessArchive();
    } while (ok && volumeContinuation_);
  }
  // A run that failed before its scan leaves the walk begun for it.
  firstWalk_.reset();
  firstWalkRoot_ = nullptr;
  std::string status;
  // Precedence: a stop beats any recorded failure, which beats a missing-source note, which beats
  // left-out files. For example ok true, no override, no source failure and LeftOut() of 2 give
  // "Failure - Files or folders left out: 2 (see the log)".
  if (IsStopRequested()) status = "Failure - Backup was interrupted";
  else if (!statusOverride_.empty()) status = statusOverride_;
  else if (ok && !sourceFailure_.empty()) status = sourceFailure_;
  // A run that left anything out never passes for a success.
  else if (ok && LeftOut() > 0)
    status = "Failure - Files or folders left out: " + std::to_string(LeftOut()) + " (see the log)";
  else if (incremental_ && filesArchived_ == 0 && foldersArchived_ == 0 && ok)
    status = "Success - No new files or folders to backup";
  else if (ok) status = "Success";
  else status = "Failure - Unknown error";
  // The first good run tells which disk the target is on, for later runs to check.
  if (ok && status.rfind("Success", 0) == 0 && config_.targetKind == kTargetFolder)
    TargetDisk::RememberIfNew(configurationPath_, config_.targetDirectory);
  // The log's last line says why the run failed, after any clean-up lines.
  if (!StartsWithIgnoreAsciiCase(status, "Success") && logLines_.back() != status)
    logLines_.push_back(status);
  // Only a status starting with Success writes the run's date and prunes; a failed run leaves the
  // recorded dates and the older sets as they were.
  if (StartsWithIgnoreAsciiCase(status, "Success")) {
    // This run's date is recorded before any older set goes.
    ConfigFile::WriteResult(configurationPath_, startTime_, status);
    // Only a plain Success teaches this archive's kind, keyed by the date parsed back from its
    // formatted name rather than by startTime_ itself; a non-incremental run counts as full.
    if (status == "Success") learnedKinds_[archiveName_->ParseArchiveDate(archiveName_->Format(startTime_))] = !incremental_;
    PruneReport report;
    // The report is discarded; pruning after a backup is never a dry run.
    PruneBackupSets(false, report);
  }
  // Every outcome reached past the run lock is recorded, failures included.
  RecordResult(status);
}

void CZipperImplementation::Prune(bool dryRun, PruneReport& report) {
  if (!TakeRunLock()) {
    // A busy lock hands kAlreadyRunningText back as the report's failure.
    report.failure = statusOverride_;
    return;
  }
  mode_ = ModePrune;
  // Prune mode keeps Prepare from recording the provisional "not completed" result; a failed
  // preparation without its own text reports "Failure - Unknown error".
  if (!Prepare()) {
    report.failure = statusOverride_.empty() ? "Failure - Unknown error" : statusOverride_;
    return;
  }
  // Prune records no result of its own.
  PruneBackupSets(dryRun, report);
}

void CZipperImplementation::Restore(FileMap& files, const RestoreSelection& selection) {
  // Prepare runs on the member copy, so what it sets up stays for KeepSelected and RestoreFiles.
  restoreSelection_ = selection;
  std::string refusal;
  if (!restoreSelection_.Prepare(&refusal)) {
    // Refused before the lock is taken: nothing is read, restored or recorded.
    statusOverride_ = "Failure - " + refusal;
    if (runControl_) {
      runControl_->resultText = statusOverride_;
      runControl_->succeeded = false;
    }
    return;
  }
  if (!TakeRunLock()) return;
  mode_ = ModeRestore;
  // With fileMap_ set, Prepare takes a chosen archive's backup dates from the caller's map instead
  // of the catalogue.
  fileMap_ = &files;
  bool ok = Prepare();
  if (ok) {
    // The original location replaces the configured restore folder only when the selection asks
    // for it, and the meter's totals count only the members KeepSelected left.
    KeepSelected(files);
    if (restoreSelection_.originalLocation) restoreFolder_ = OriginalLocation();
    uint64_t bytes = 0;
    // For example two members of 100 and 250 bytes give totals of 2 files and 350 bytes.
    for (const auto& [name, info] : files) bytes += info.size;
    meter_.SetTotals(files.size(), bytes);
  }
  // RestoreFiles runs only after a good preparation; its false result, with no override, yields
  // the partial success status.
  bool restored = ok && RestoreFiles();
  // A stopped or unprepared restore gets no final count line.
  if (ok && !IsStopRequested()) {
    meter_.Settle();
    NotifyProgress("Total number of files processed: " + std::to_string(meter_.Counts().filesDone), 100, true);
  }
  std::string status;
  // A stop wins over any override, and an override over the restore's own outcome.
  if (IsStopRequested()) status = "Failure - Restore was interrupted";
  else if (!statusOverride_.empty()) status = statusOverride_;
  else if (restored) status = "Success";
  else status = "Partial success - see log for details";
  RecordResult(status);
}

void CZipperImplementation::ListBackupContents(FileMap& files) {
  // Listing takes no run lock: the map is cleared, Prepare's BuildCatalogue fills it, and only a
  // failed preparation records its override.
  mode_ = ModeListContents;
  backupDates_.clear();
  files.clear();
  fileMap_ = &files;
  if (!Prepare()) RecordResult(statusOverride_);
}

void CZipperImplementation::FindArchives(std::vector<CArchiveInfo>& archives) {
  // In this mode Prepare ignores the configuration's chosen archive, so the dates come from the
  // configuration.
  mode_ = ModeFindArchives;
  backupDates_.clear();
  if (!Prepare()) return;
  bool found = false;
  std::string error;
  // A failed first lookup sets the target's error as failure text and log line.
  if (!target_->FindFirst(found, targetFolder_, error)) {
    statusOverride_ = error;
    logLines_.push_back(error);
    return;
  }
  while (found && !IsStopRequested()) {
    bool isFile = false;
    std::string name;
    uint64_t size = 0;
    target_->FindNext(found, isFile, name, size);
    // Only files matching *.zip are reported; a stop ends the search with the archives found so
    // far.
    if (!isFile || !PathMatchSpec(name, "*.zip")) continue;
    NotifyProgress("Found archive: " + name, 0, false);
    archives.push_back({size, name});
  }
  target_->FindClose();
}

// ---- Stop test and progress ----------------------------------------------

bool CZipperImplementation::IsStopRequested() {
  // A caller's flag takes precedence; the named event is then never polled.
  if (runControl_ && runControl_->stopEvent) return runControl_->stopEvent->load();
  // Without a caller's flag only the scheduler's event can stop a run; when
  // the scheduler is not running nobody can ask for a stop.
  if (!stopEvent_) return false;
  // Wait(0) polls the event without blocking.
  return stopEvent_->Wait(0) == NamedEvent::WaitResult::kSignalled;
}

void CZipperImplementation::NotifyProgress(const std::string& text, int percent, bool force) {
  meter_.Publish(runControl_, text, percent, force);
}

// ---- Preparation ----------------------------------------------------------

bool CZipperImplementation::TakeRunLock() {
  if (runLock_) return true;  // a later operation of the same object
  // Starts as kFailed, so a TryAcquire that leaves it unchanged counts as a failed lock, not a
  // busy one.
  RunLock::Status status = RunLock::Status::kFailed;
  std::string error;
  runLock_ = RunLock::TryAcquire(configurationPath_, &status, &error);
  if (status == RunLock::Status::kBusy) {
    // The other run's result, log and archive stay its own: nothing is recorded.
    statusOverride_ = kAlreadyRunningText;
    if (runControl_) {
      runControl_->resultText = kAlreadyRunningText;
      runControl_->succeeded = false;
    }
    return false;
  }
  // Without a runtime folder no run can hold a lock either; the run goes on
  // as it would have without locks, and the log says so.
  if (status == RunLock::Status::kFailed) logLines_.push_back("Couldn't take the run lock: " + error);
  return true;
}

void CZipperImplementation::ReplaceTarget(int64_t kind) {
  // The old target is disconnected and its session saved before the new one is made, as the
  // destructor does.
  if (target_) {
    target_->Disconnect();
    target_->SaveSession(configurationPath_);
  }
  target_ = CreateTarget(kind, appFolder_);
}

bool CZipperImplementation::Prepare() {
  // Read once per operation: it names this run's archive and dates its result.
  startTime_ = Now();
  filesArchived_ = foldersArchived_ = filesSkipped_ = filesConsidered_ = filesFailed_ = foldersFailed_ = 0;
  appFolder_ = ApplicationFolder(true);
  archivesRemoved_ = 0;
  // Except when pruning, a provisional failure is recorded first, so an operation that never
  // reaches its own RecordResult leaves "not completed" behind.
  if (!ModeIs(ModePrune)) RecordResult("Failure - Operation was not completed");

  // The configuration is loaded with a scrambler built from the settings in the folder just
  // resolved.
  const Scrambler scrambler = Scrambler::FromSettings(AppSettings(appFolder_));
  config_ = BackupConfiguration::Load(configurationPath_, scrambler,
                                      BackupConfiguration::EngineDefaults());
  failureCount_ = config_.failureCount;
  incremental_ = config_.incremental != 0;
  archiveKinds_ = ConfigFile::ReadArchiveKinds(configurationPath_);
  // learnedKinds_ starts empty so it holds only what this operation finds out.
  learnedKinds_.clear();
  ReplaceTarget(config_.targetKind);

  std::string error;
  targetFolder_ = config_.targetDirectory;
  targetServer_.clear();
  // Before anything reaches the target: an empty mount point is not the disk.
  if (config_.targetKind == kTargetFolder) {
    const std::string refusal = TargetDisk::Refusal(configurationPath_, targetFolder_);
    if (!refusal.empty()) {
      statusOverride_ = refusal;
      return false;
    }
  }
  if (!target_->PreparePath(targetFolder_, targetServer_, error)) {
    statusOverride_ = error;
    return false;
  }
  // The session an earlier disconnect saved is loaded before connecting.
  target_->LoadSession(configurationPath_);
  if (!target_->Connect(targetServer_, targetFolder_, config_.userName, config_.password, error)) {
    // The target's own reason (a server's answer, libcurl's text) belongs in
    // the log; the status names it too.
    if (!LastTransferError.empty()) logLines_.push_back(LastTransferError);
    // Without a text from Connect, a generic one is built through WithTransferCause.
    if (error.empty()) error = WithTransferCause("Failure - Couldn't connect to the target");
    statusOverride_ = error;
    return false;
  }

  restoreFolder_ = config_.restoreTarget;
  // A trailing slash goes unless the folder is only "/": "/home/x/" becomes "/home/x", while "/"
  // stays.
  if (restoreFolder_.size() > 1 && restoreFolder_.back() == '/') restoreFolder_.pop_back();
  pattern_ = config_.pattern;
  chooseArchive_ = config_.restoreFromArchive != 0 && !ModeIs(ModeFindArchives);
  if (chooseArchive_) {
    chosenArchive_ = config_.restorePoint;
    // The chosen archive's comment may replace pattern_ and incremental_, so it is read before
    // archiveName_ and partialName_ are built from pattern_.
    ReadChosenArchiveComment(chosenArchive_);
  }
  archiveName_.emplace(pattern_);
  partialName_.emplace(configurationPath_, pattern_);
  // The restore date comes from the chosen archive's name, else from the recorded restore point as
  // a number, or -1 when none is set.
  if (chooseArchive_) restoreDate_ = archiveName_->ParseArchiveDate(chosenArchive_);
  else restoreDate_ = config_.restorePoint.empty() ? -1 : ParseProfileNumber(config_.restorePoint);

  const bool listFull = ModeIs(ModeListContents) && !incremental_;
  // A full configuration's listing names the archive of the restore date; every other case names
  // the archive of this run's start.
  archivePath_ = targetFolder_ + archiveName_->Format(listFull ? restoreDate_ : startTime_);
  selection_.clear();
  for (const auto& [path, code] : config_.selection) selection_[path] = code == 3 ? "3" : "2";
  compressionLevel_ = config_.CompressionLevel();
  filter_ = FileFilter(config_);

  if (ModeIs(ModeBackup) && !CheckSources()) return false;
  // BeginScan runs before BuildCatalogue, so the first folder's walk is under way while the
  // archives are read.
  if (ModeIs(ModeBackup)) BeginScan();
  if ((ModeIs(ModeBackup) && incremental_) || ModeIs(ModeListContents)) BuildCatalogue();
  // With a chosen archive the dates are the distinct archive dates of the catalogued members,
  // ascending, each marked Success; otherwise they come from the configuration.
  if (chooseArchive_) {
    std::set<int64_t> dates;
    if (fileMap_) {
      for (const auto& [name, info] : *fileMap_) dates.insert(info.archiveDate);
    } else {
      catalogue_.ForEach([&dates](std::string_view, const CFileInfo& info) { dates.insert(info.archiveDate); });
    }
    backupDates_.clear();
    for (int64_t date : dates) backupDates_.push_back({date, "Success"});
  } else {
    ReadBackupDates();
  }
  return true;
}

bool CZipperImplementation::CheckSources() {
  missingSources_.clear();
  sourceFailure_.clear();
  const std::map<std::string, std::string> disks = SourceDisks::Read(configurationPath_);
  std::string named;
  // Each selected path is checked against its recorded disk, or an empty name when none is
  // recorded, and problems are joined with "; ". For example two missing folders of three give one
  // text naming both, and the backup goes on with the third.
  for (const auto& [path, code] : selection_) {
    auto disk = disks.find(path);
    const std::string problem = SourceDisks::Problem(path, disk == disks.end() ? "" : disk->second);
    if (problem.empty()) continue;
    missingSources_.insert(path);
    named += (named.empty() ? "" : "; ") + problem;
  }
  if (named.empty()) return true;
  sourceFailure_ = "Failure - Source directory doesn't exist (" + named + ")";
  logLines_.push_back(sourceFailure_);
  // A partial loss returns true; sourceFailure_ becomes the status only if the run otherwise
  // succeeds.
  if (missingSources_.size() < selection_.size()) return true;
  // Nothing selected is there: no archive is written at all.
  statusOverride_ = sourceFailure_;
  return false;
}

void CZipperImplementation::ReadChosenArchiveComment(const std::string& name) {
  ZipFileFunctions io;
  // The archive is opened through the target's own file functions.
  target_->GetFileFunctions(io);
  std::unique_ptr<ZipReader> reader;
  // A chosen archive is a file of the target folder, never a path elsewhere.
  if (name.empty() || name.find('/') != std::string::npos ||
      ZipReader::Open(targetFolder_ + name, io, &reader) != kZipOk) {
    // A missing or unreadable archive is only logged; pattern_ and incremental_ keep the
    // configuration's values.
    logLines_.push_back("Failure - Archive not found or corrupted (" + name + ")");
    return;
  }
  // Only the first 2048 bytes are parsed, one key=value pair per line; lines without "=" are
  // ignored and a later key overrides an earlier one.
  std::string comment = reader->Comment().substr(0, 2048);
  reader.reset();
  size_t start = 0;
  while (start < comment.size()) {
    size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    std::string line = comment.substr(start, end - start);
    start = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "1035") pattern_ = value;
    else if (key == "1057") incremental_ = ParseProfileNumber(value) != 0;
  }
}

void CZipperImplementation::ReadBackupDates() {
  backupDates_.clear();
  for (auto& [time, result] : ConfigFile::ReadBackupDates(configurationPath_))
    backupDates_.push_back({time, result});
  // A stable sort orders by start time and keeps the configuration's order for equal times.
  std::stable_sort(backupDates_.begin(), backupDates_.end(),
                   [](const CBackupFileInfo& a, const CBackupFileInfo& b) {
                     return a.startTime < b.startTime;
                   });
}

// The newest copy of a file is the one a restore gives back: its time and
// size count.
void CZipperImplementation::AddToCatalogue(ZipMemberEntry&& entry, int64_t archiveDate) {
  bool inserted;
  CFileInfo* info;
  if (fileMap_) {
    // try_emplace moves the name in only when the map lacks it; added tells whether this is the
    // first copy seen.
    auto [it, added] = fileMap_->try_emplace(std::move(entry.name));
    info = &it->second;
    inserted = added;
  } else {
    info = &catalogue_.Insert(entry.name, &inserted);
  }
  const ZipTimestamp time = entry.BestModificationTime();
  // The first archive holding the name keeps its date, while time and size follow the newest
  // modification time: seen at 100 with size 10, then at 200 with size 20, the entry keeps the
  // first date with time 200 and size 20.
  if (inserted) info->archiveDate = archiveDate;
  if (inserted || ZipTimestamp{info->fileTime, info->fileTimeNanoseconds} < time) {
    info->fileTime = time.seconds;
    info->fileTimeNanoseconds = time.nanoseconds;
    info->fileTimeStep = entry.exact_time_step;
    info->size = entry.uncompressed_size;
  }
}

bool CZipperImplementation::ListTarget(std::vector<std::string>& names, std::string& error) {
  bool found = false;
  if (!target_->FindFirst(found, targetFolder_, error)) return false;
  while (found && !IsStopRequested()) {
    bool isFile = false;
    std::string name;
    uint64_t size = 0;
    target_->FindNext(found, isFile, name, size);
    // Folders are skipped; a stop ends the listing early but still returns true with the names
    // found so far.
    if (isFile) names.push_back(name);
  }
  target_->FindClose();
  return true;
}

bool CZipperImplementation::ArchiveIsFull(const TargetArchive& archive) {
  // Known kinds need no archive opened; a kind read from the archive is stored in both maps, while
  // an unreadable one is not stored and is read again next time.
  if (auto it = archiveKinds_.find(archive.date); it != archiveKinds_.end()) return it->second;
  ZipFileFunctions io;
  target_->GetFileFunctions(io);
  std::optional<bool> full = BackupSets::ReadIsFull(targetFolder_ + archive.name, io);
  if (!full) return false;
  archiveKinds_[archive.date] = learnedKinds_[archive.date] = *full;
  return *full;
}

int64_t CZipperImplementation::RunStartOf(const TargetArchive& archive) const {
  // The recorded successful run whose archive name matches wins; failing that, the archive's own
  // date is used.
  for (const auto& [start, result] : config_.backupDates)
    if (StartsWithIgnoreAsciiCase(result, "Success") && archiveName_->ArchiveNameForDate(start) == archive.name)
      return start;
  return archive.date;
}

void CZipperImplementation::ChooseFullBackup(const std::vector<TargetArchive>& archives,
                                             const TargetArchive* newestFull) {
  // A non-positive fullEvery turns the rhythm off and leaves incremental_ as configured.
  if (config_.fullEvery <= 0) return;
  if (newestFull == nullptr) {
    // Without any full archive in the target an incremental backup has no base, so this run
    // becomes full.
    incremental_ = false;
    logLines_.push_back(archives.empty() ? "New backup set: the first backup is a full backup"
                                         : "New backup set: the target holds no full backup");
    return;
  }
  const int64_t days = (startTime_ - RunStartOf(*newestFull)) / kSecondsPerDay;
  // Days are whole days since the full backup's run began: with fullEvery 7, a start 8.5 days
  // later logs 8 days and turns full, while 6.9 days later stays incremental.
  if (startTime_ - RunStartOf(*newestFull) < config_.fullEvery * kSecondsPerDay) return;
  incremental_ = false;
  logLines_.push_back("New backup set: " + std::to_string(days) + " days since the full backup " + newestFull->name);
}

std::vector<TargetArchive> CZipperImplementation::CurrentSet(std::vector<TargetArchive> archives) {
  if (ModeIs(ModeListContents))
    std::erase_if(archives, [this](const TargetArchive& a) { return a.date > restoreDate_; });
  size_t from = 0;
  const TargetArchive* newestFull = nullptr;
  // The scan from the newest archive stops at the first full one, whose index starts the set; with
  // none, everything from index 0 is kept. For example incremental, full, incremental, incremental
  // keep the last three.
  for (size_t i = archives.size(); i-- > 0 && !IsStopRequested();) {
    if (ArchiveIsFull(archives[i])) {
      from = i;
      newestFull = &archives[i];
      break;
    }
  }
  if (ModeIs(ModeBackup)) {
    ChooseFullBackup(archives, newestFull);
    // A backup that became full reads no archives.
    if (!incremental_) return {};
  }
  archives.erase(archives.begin(), archives.begin() + static_cast<std::ptrdiff_t>(from));
  return archives;
}

bool CZipperImplementation::BuildCatalogue() {
  const bool listFull = ModeIs(ModeListContents) && !incremental_;
  // This run's archive file name without the target folder, as the listing reports names.
  const std::string ownName = archivePath_.substr(targetFolder_.size());
  std::vector<std::string> listing;
  std::string error;
  if (!ListTarget(listing, error)) {
    statusOverride_ = error;
    logLines_.push_back(error);
    return false;
  }
  archiveNameTaken_ = std::find(listing.begin(), listing.end(), ownName) != listing.end();

  // A full configuration's listing reads its date's archive; an incremental
  // one the backup set up to the date (a backup: the newest set).
  std::vector<TargetArchive> archives;
  if (listFull) {
    // Here ownName serves as a pattern, so every matching file counts as an archive of the date.
    for (const std::string& name : listing)
      if (PathMatchSpec(name, ownName)) archives.push_back({name, archiveName_->ParseArchiveDate(name), {}, true});
  } else {
    archives = CurrentSet(BackupSets::Select(listing, *archiveName_));
  }

  ZipFileFunctions io;
  const int n = static_cast<int>(archives.size());
  for (int i = 0; i < n && !IsStopRequested(); ++i) {
    const std::string text = "Checking archive: " + archives[i].name;
    // Each archive gets an equal, rounded share: with 4 archives, the one at index 2 starts at
    // (200 + 2) / 4 = 50.
    NotifyProgress(text, (100 * i + n / 2) / n, false);
    target_->GetFileFunctions(io);
    std::unique_ptr<ZipReader> reader;
    // An archive that cannot be opened is skipped without a log line.
    if (ZipReader::Open(targetFolder_ + archives[i].name, io, &reader) != kZipOk) continue;
    const uint64_t count = reader->EntryCount();
    // m is 1 when the count is unknown or zero, so the progress division never divides by zero.
    const uint64_t m = count == ZipReader::kUnknownEntryCount || count == 0 ? 1 : count;
    // Only a backup's own catalogue is reserved ahead, and only from a known count.
    if (!fileMap_ && count != ZipReader::kUnknownEntryCount) catalogue_.Reserve(catalogue_.Size() + count);
    uint64_t j = 0;
    for (int r = reader->GoToFirstMember(); r == kZipOk && !IsStopRequested();
         r = reader->GoToNextMember(), ++j) {
      ZipMemberEntry entry;
      if (reader->GetMemberInfo(&entry) != kZipOk) continue;
      if (entry.IsFolder()) {
        // Folder names end in "/" in archivedFolders_ whether or not the archive stored one.
        if (entry.name.back() != '/') entry.name += '/';
        bool inserted;
        archivedFolders_.Insert(entry.name, &inserted);
        continue;
      }
      AddToCatalogue(std::move(entry), archives[i].date);
      // Within an archive the percent adds 100 / n times the share of members read, capped at 1:
      // with 4 archives and 10 members, the 5th member of the archive at index 2 gives 25 * 5 / 10
      // + 50 = 62.
      NotifyProgress(text, static_cast<int>((100 / n) * std::min(j + 1, m) / m) + (100 * i + n / 2) / n, false);
    }
  }
  return true;
}

}  // namespace stowline
