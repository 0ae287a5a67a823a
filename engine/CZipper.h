// The backup engine's facade. One object per operation:
//
//   CZipper engine("/home/ann/.config/Quenwick/Stowline/7.slc");
//   engine.Backup();   // returns when finished, failed or stopped
//
// The outcome is recorded in the configuration file and the run log beside
// it, and with a RunControl also handed back in its result text.
//
// Backup and Restore first take the configuration's run lock (RunLock) and
// hold it until the object is destroyed. While another run holds it they
// return at once, record nothing and hand back kAlreadyRunningText as the
// result text (not succeeded) and as FailureText().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/BackupTypes.h"
#include "engine/RestoreSelection.h"
#include "engine/RunControl.h"

namespace stowline {

class CZipperImplementation;

class CZipper {
 public:
  explicit CZipper(const std::string& configurationPath, RunControl* runControl = nullptr);
  CZipper(const CZipper&) = delete;
  CZipper& operator=(const CZipper&) = delete;
  virtual ~CZipper();

  void Backup();
  // Restores the members named in `files` (the map a listing filled).
  void Restore(FileMap& files);
  // Restores the selected members only; `files` keeps only those. A
  // selection Prepare refuses restores nothing and records nothing: its
  // reason is the failure text (and the RunControl's result text).
  void Restore(FileMap& files, const RestoreSelection& selection);
  // Fills `files` with the members of the configuration's restore date.
  void ListBackupContents(FileMap& files);
  // Fills `archives` with the archives found in the configuration's target.
  void FindArchives(std::vector<CArchiveInfo>& archives);
  // Removes the backup sets the configuration's keep rules no longer keep
  // (with `dryRun`: only says which), as a successful backup does after
  // itself. Takes the run lock like Backup.
  void Prune(bool dryRun, PruneReport& report);

  // Backup dates recorded in the configuration, as the last operation read them.
  const std::vector<CBackupFileInfo>& BackupDates() const;
  // The folder a restore to the original location writes into, known once
  // an operation has read the configuration: the deepest folder holding
  // every backed-up folder, which member names are relative to.
  std::string OriginalLocation() const;
  // The failure text the last operation set, empty when it set none.
  const std::string& FailureText() const;

 private:
  std::unique_ptr<CZipperImplementation> impl_;
};

}  // namespace stowline
