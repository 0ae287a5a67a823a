// The per-operation state and work of the engine behind CZipper. One object
// runs one operation on the caller's thread and is then discarded.
//
// Its methods live in several sources by concern: lifecycle, stop test,
// progress and preparation (CZipperImplementation.cpp), the source scan
// (ZipperScan.cpp), the backup passes (ZipperBackup.cpp), the recorded
// result and log (ZipperResult.cpp) and restore and listing (ZipperRestore.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/BackupConfiguration.h"
#include "engine/ArchiveName.h"
#include "engine/BackupPipeline.h"
#include "engine/BackupSets.h"
#include "engine/BackupTypes.h"
#include "engine/Catalogue.h"
#include "engine/FileFilter.h"
#include "engine/LogLines.h"
#include "engine/OrderedPool.h"
#include "engine/PartialArchiveName.h"
#include "engine/ProgressMeter.h"
#include "engine/RestoreSelection.h"
#include "engine/RunControl.h"
#include "engine/ZipReader.h"
#include "engine/ZipWriter.h"
#include "fsenum/SourceFile.h"
#include "fsenum/TreeWalk.h"
#include "platform/NamedEvent.h"
#include "platform/RestoreFolder.h"
#include "platform/RunLock.h"
#include "targets/CTargetWrapper.h"

namespace stowline {

class CZipperImplementation {
 public:
  CZipperImplementation(std::string configurationPath, RunControl* runControl);
  CZipperImplementation(const CZipperImplementation&) = delete;
  CZipperImplementation& operator=(const CZipperImplementation&) = delete;
  virtual ~CZipperImplementation();

  void Backup();
  void Restore(FileMap& files, const RestoreSelection& selection);
  void ListBackupContents(FileMap& files);
  void FindArchives(std::vector<CArchiveInfo>& archives);
  // Applies the configuration's keep rules now, as a successful backup does.
  void Prune(bool dryRun, PruneReport& report);

  // The recorded backup dates, filled by the last operation's preparation.
  const std::vector<CBackupFileInfo>& BackupDates() const { return backupDates_; }
  const std::string& FailureText() const { return statusOverride_; }
  std::string OriginalLocation() const;

  // Waits between upload attempts; tests replace it so they do not sleep.
  static void SetSleepForTesting(std::function<void(int milliseconds)> sleep);
  // Called with a source file's path after each block read from it; tests
  // change the file there while it is being read. Empty: nothing is called.
  static void SetBlockReadHookForTesting(std::function<void(const std::string& path)> hook);
  // Worker threads that compress for a backup and inflate for a restore;
  // -1 gives one per usable processor, 0 does all on the run's own thread.
  static void SetWorkerCountForTesting(int workers);
  // The engine's clock (seconds since 1970); empty: the system clock.
  static void SetClockForTesting(std::function<int64_t()> clock);
  // Called by pruning after the archives went and before "BackupDates" is
  // rewritten; tests end the process there.
  static void SetPruneHookForTesting(std::function<void()> hook);

  bool IsStopRequested();
  void NotifyProgress(const std::string& text, int percent, bool force);

 private:
  // Preparation and result (CZipperImplementation.cpp, ZipperResult.cpp).
  // Takes the configuration's run lock (kept until the object goes); false,
  // with the refusal handed back, when another run holds it.
  bool TakeRunLock();
  bool Prepare();
  // Notes the selected folders that are missing, or whose disk is gone, in
  // missingSources_ and sourceFailure_; false when none of them is there.
  bool CheckSources();
  void RecordResult(const std::string& status);
  void ReplaceTarget(int64_t kind);
  void ReadChosenArchiveComment(const std::string& name);
  bool BuildCatalogue();
  // Into the caller's file map, or a backup's own catalogue.
  void AddToCatalogue(ZipMemberEntry&& entry, int64_t archiveDate);
  void ReadBackupDates();
  // The file names in the target folder.
  bool ListTarget(std::vector<std::string>& names, std::string& error);
  // From the kinds known to the configuration, else from the archive's comment
  // (an unreadable archive counts as incremental: it never ends a set).
  bool ArchiveIsFull(const TargetArchive& archive);
  // The start of the run that wrote `archive`, as "BackupDates" records it.
  int64_t RunStartOf(const TargetArchive& archive) const;
  // The archives a backup or listing reads: the newest set, up to the
  // restore date for a listing; a backup whose rhythm is due becomes full.
  std::vector<TargetArchive> CurrentSet(std::vector<TargetArchive> archives);
  void ChooseFullBackup(const std::vector<TargetArchive>& archives, const TargetArchive* newestFull);

  // Scan (ZipperScan.cpp).
  std::string CommonRoot() const;
  std::string MemberName(const std::string& path, size_t rootLength) const;
  std::string FileMemberName(const FolderInfo& folder, const std::string& name, size_t rootLength) const;
  // Starts listing the first selected folder, so that workers list it while
  // the catalogue is read.
  void BeginScan();
  bool ScanSelection();
  // Visits `listing`, the walk's folder at `path` stored as `memberName`
  // (without its final "/"), and what lies below it.
  bool ScanFolder(TreeWalk& walk, TreeWalk::Folder* listing, const std::string& path, std::string memberName,
                  bool recurse, size_t rootLength, bool isRoot);
  bool AddFileCandidate(const FolderInfo* folder, const FileEntry& entry, size_t rootLength);
  static std::string NameTooLong(const std::string& path);
  void LeaveOut(FolderInfo& folder, const std::string& text);
  // Files and folders the selection includes that the archive lacks.
  int LeftOut() const { return filesFailed_ + foldersFailed_; }
  bool NeedsBackup(const std::string& memberName, const FileEntry& entry);
  // `archived`: the archives hold the folder already.
  void FinishFolder(std::list<std::unique_ptr<FolderInfo>>::iterator folder, size_t pendingBefore,
                    size_t foldersBefore, bool archived, bool isRoot, size_t rootLength);

  // Backup passes (ZipperBackup.cpp).
  bool ProcessArchive();
  bool CreateArchive(const std::string& path);
  bool CloseArchive(const std::string& comment);
  bool AddFolders();
  bool AddPendingFiles();
  void WritePiece(BackupPipeline::Piece& piece);
  void FileFailed(const std::string& status);
  // The step at which the archive's storage failed, for its status text.
  enum class ArchiveStep { kCreate, kWrite, kClose };
  // The status of an archive the target could not take, naming the cause
  // the target recorded: the transient text of the failed step when the
  // cause may pass by itself, a text of its own otherwise.
  std::string ArchiveFailureStatus(ArchiveStep step) const;
  // Sets that status once per archive; later failures of the same archive
  // are its consequences.
  void ArchiveFailed(ArchiveStep step);
  // A file whose member could not be completed in the archive.
  void MemberFailed(const std::string& path);
  // The archive was not stored: its files count as failed, and the log says so.
  void ArchiveLost();
  static unsigned WorkerThreads();
  static unsigned ScanWorkers();
  static int& WorkerCountOverride();
  bool UploadArchive(const std::string& path);
  std::string WritePath(const std::string& path) const;
  bool PublishArchive();
  void RemovePartialArchives();
  bool RemoveUnfinished(const std::string& path);
  void DeleteArchive(bool withVolumes);
  std::string VolumeName(int number) const;
  std::string ArchiveComment() const;

  // Keep rules (ZipperPrune.cpp).
  void PruneBackupSets(bool dryRun, PruneReport& report);
  bool RemoveArchive(const TargetArchive& archive, PruneReport& report);
  void ForgetRemovedDates(const std::vector<TargetArchive>& before, const std::vector<BackupSet>& sets,
                          size_t removable, const std::vector<std::string>& listing);
  static std::function<void()>& PruneHook();

  // Restore (ZipperRestore.cpp).
  bool RestoreFiles();
  // Drops the members the restore's selection leaves out from the file map.
  void KeepSelected(FileMap& files) const;
  // Whether a member's original location lies in the backed-up folders.
  bool InBackedUpFolders(const std::string& relative, bool folder) const;
  // `ifStored`: a date whose run failed; its archive is read when it is
  // there, and its absence is no failure. `full`: the archive was a full
  // backup, so nothing older belongs to the date.
  bool RestoreFromDate(int64_t date, bool ifStored = false, bool* full = nullptr);
  int RestoreMember(ZipReader& reader, RestoreFolder& folder, char* buffer);
  int RestoreLink(ZipReader& reader, RestoreFolder& folder, const ZipMemberEntry& entry,
                  const std::string& relative, char* buffer);
  int ExtractMember(ZipReader& reader, const ZipMemberEntry& entry, const std::string& destination,
                    char* buffer, const std::function<bool(const char*, size_t)>& sink);
  // A file member read from the archive, inflated and written under its
  // temporary name by a worker, and given its name in archive order.
  struct QueuedMember {
    QueuedMember(const ZipMemberEntry& e, const std::string& d, std::unique_ptr<RestoreFile> f)
        : entry(e), destination(d), file(std::move(f)) {}
    ZipMemberEntry entry;
    std::string destination;
    std::unique_ptr<RestoreFile> file;
    std::string stored;
    uint64_t bytes = 0;  // counted against the queue's bound
    int result = kZipOk;
    // Of a streamed member: reading it from the archive failed, or a stop
    // ended the reading.
    int readResult = kZipOk;
    bool stopped = false;
  };

  // The workers of one archive's restore and the members they hold.
  struct RestoreQueue {
    std::deque<QueuedMember> members;
    std::set<std::string> names;
    uint64_t bytes = 0;
    unsigned workers = WorkerThreads();
    OrderedPool pool{workers};  // last: goes first, while members are there
  };
  int QueueMember(ZipReader& reader, const ZipMemberEntry& entry, const std::string& destination,
                  std::unique_ptr<RestoreFile> file);
  int StreamMember(ZipReader& reader, const ZipMemberEntry& entry, const std::string& destination,
                   std::unique_ptr<RestoreFile> file);
  void FinishQueuedMember();
  void DrainRestoreQueue();
  void CommitFile(RestoreFile& file, const ZipMemberEntry& entry, const std::string& destination);
  // Gives the folders this restore made their archived permissions.
  void ApplyFolderModes();
  // Records a member failure: status override and log line.
  void MemberFailure(const std::string& text);

  static std::function<void(int milliseconds)>& UploadSleep();
  static std::function<void(const std::string& path)>& BlockReadHook();

  bool ModeIs(EngineMode mode) const { return mode_ == mode; }

  // Declared first so that it goes last, after the archive and the target
  // were closed.
  std::unique_ptr<RunLock> runLock_;

  // Operation inputs.
  std::string configurationPath_;
  RunControl* runControl_;
  std::unique_ptr<NamedEvent> stopEvent_;
  std::string appFolder_;
  EngineMode mode_ = ModeBackup;

  // Configuration as read by Prepare.
  BackupConfiguration config_;
  std::map<std::string, std::string> selection_;
  std::string targetFolder_;
  std::string targetServer_;
  std::string pattern_;
  bool incremental_ = false;
  bool chooseArchive_ = false;
  std::string chosenArchive_;
  int compressionLevel_ = -1;
  FileFilter filter_;
  std::optional<ArchiveName> archiveName_;
  std::optional<PartialArchiveName> partialName_;
  std::string archivePath_;
  std::string restoreFolder_;
  RestoreSelection restoreSelection_;
  int64_t restoreDate_ = -1;
  int failureCount_ = 0;

  // Run state.
  int64_t startTime_ = 0;
  ProgressMeter meter_;
  uint64_t scannedBytes_ = 0;  // of the files the scan took
  int filesArchived_ = 0, foldersArchived_ = 0, filesSkipped_ = 0, filesConsidered_ = 0,
      filesFailed_ = 0, foldersFailed_ = 0;
  std::string statusOverride_;
  // Selected folders left out because they are not there, and the run's
  // status that names them.
  std::set<std::string> missingSources_;
  std::string sourceFailure_;
  LogLines logLines_;
  std::vector<CBackupFileInfo> backupDates_;
  // Archive kinds by archive date: as the configuration records them, and
  // what this operation learnt besides.
  std::map<int64_t, bool> archiveKinds_, learnedKinds_;
  int archivesRemoved_ = 0;
  FileMap* fileMap_ = nullptr;
  // Folders made by the restore and their archived permissions, applied when
  // every member is in place (a folder without write permission would
  // refuse its own files).
  std::map<std::string, mode_t> folderModes_;
  // The members of the archive being restored that workers hold.
  std::unique_ptr<RestoreQueue> restoreQueue_;
  // What the archives of an incremental backup hold: files, and folders by
  // their names with a final "/".
  Catalogue catalogue_;
  Catalogue archivedFolders_;
  bool archiveNameTaken_ = false;
  bool archiveFailed_ = false;  // the archive's storage failure is the status  // the target already holds this run's archive name
  bool scanned_ = false;
  // The walk BeginScan started, and its root, until the scan takes it.
  std::unique_ptr<TreeWalk> firstWalk_;
  TreeWalk::Folder* firstWalkRoot_ = nullptr;
  bool volumeContinuation_ = false;
  int volumeCount_ = 0;
  std::unique_ptr<CTargetWrapper> target_;
  std::unique_ptr<ZipWriter> writer_;
  std::list<std::unique_ptr<FolderInfo>> folders_;
  std::deque<CQnwNetFindWrapper> pendingFiles_;
  // Reads and compresses pendingFiles_; kept across the volumes of a pass.
  std::unique_ptr<BackupPipeline> pipeline_;
  // The member being written.
  std::string memberName_;
  bool memberOk_ = false;
  bool compressionFailed_ = false;
  uint64_t memberBytes_ = 0;
};

}  // namespace stowline
