/*
 * Implements the rclone target by passing each operation to an RcloneRemote. FindFirst fetches a
 * listing once into listing_, and FindNext hands it out one entry per call. Delete and move
 * failures store the remote's error text in LastTransferError instead of returning it.
 */
#include "targets/CRcloneWrapper.h"

#include "targets/RcloneFileFunctions.h"
#include "targets/TransferState.h"

namespace stowline {

void* CRcloneWrapper::GetFileFunctions(ZipFileFunctions& out) {
  FillRcloneFileFunctions(out, &remote_);
  return &remote_;
}

bool CRcloneWrapper::PreparePath(std::string& path, std::string&, std::string& error) {
  if (path.empty()) {
    error = "Failure - Target directory doesn't exist ()";
    return false;
  }
  // A path ending in ':' is a remote's root such as "remote:", which takes no slash.
  if (path.back() != '/' && path.back() != ':') path += '/';
  return true;
}

bool CRcloneWrapper::Connect(const std::string&, const std::string& path, const std::string&,
                             const std::string&, std::string& error) {
  LastTransferError.clear();
  remote_.Forget();
  std::vector<RcloneEntry> entries;
  return remote_.List(path, entries, RclonePhase::kConnect, error);
}

void CRcloneWrapper::DeleteFile(const std::string& path) {
  std::string error;
  if (!remote_.Delete(path, error)) LastTransferError = error;
}

bool CRcloneWrapper::FindFirst(bool& found, const std::string& directory, std::string& error) {
  // Drops any earlier listing so the cursor restarts at the first entry.
  FindClose();
  found = false;
  if (!remote_.List(directory, listing_, RclonePhase::kConnect, error)) return false;
  found = !listing_.empty();
  return true;
}

void CRcloneWrapper::FindNext(bool& more, bool& isFile, std::string& name, uint64_t& size) {
  if (next_ >= listing_.size()) {
    more = false;
    isFile = false;
    return;
  }
  const RcloneEntry& entry = listing_[next_++];
  isFile = entry.isFile;
  name = entry.name;
  size = entry.size;
  // more says whether another entry follows the one just returned, so the caller stops after
  // taking the last entry.
  more = next_ < listing_.size();
}

void CRcloneWrapper::FindClose() {
  listing_.clear();
  next_ = 0;
}

uint32_t CRcloneWrapper::GetAttributes(const std::string&) { return kAttributeNormal; }

bool CRcloneWrapper::RenameFile(const std::string& from, const std::string& to) {
  std::string error;
  if (remote_.Move(from, to, error)) return true;
  LastTransferError = error;
  return false;
}

}  // namespace stowline
