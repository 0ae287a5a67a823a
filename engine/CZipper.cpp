/*
 * Forwards each public call to a CZipperImplementation owned through impl_, built from the
 * configuration path and the optional run control and living as long as the facade.
 */
#include "engine/CZipper.h"

#include "engine/CZipperImplementation.h"

namespace stowline {

CZipper::CZipper(const std::string& configurationPath, RunControl* runControl)
    : impl_(std::make_unique<CZipperImplementation>(configurationPath, runControl)) {}

// Defined here, where CZipperImplementation is a complete type, so the unique_ptr can destroy it.
CZipper::~CZipper() = default;

void CZipper::Backup() { impl_->Backup(); }
// Without a selection the restore passes a default-constructed RestoreSelection, so both overloads
// take the same path.
void CZipper::Restore(FileMap& files) { impl_->Restore(files, RestoreSelection()); }
void CZipper::Restore(FileMap& files, const RestoreSelection& selection) { impl_->Restore(files, selection); }
std::string CZipper::OriginalLocation() const { return impl_->OriginalLocation(); }
void CZipper::ListBackupContents(FileMap& files) { impl_->ListBackupContents(files); }
void CZipper::FindArchives(std::vector<CArchiveInfo>& archives) { impl_->FindArchives(archives); }

void CZipper::Prune(bool dryRun, PruneReport& report) { impl_->Prune(dryRun, report); }
const std::vector<CBackupFileInfo>& CZipper::BackupDates() const { return impl_->BackupDates(); }
const std::string& CZipper::FailureText() const { return impl_->FailureText(); }

}  // namespace stowline
