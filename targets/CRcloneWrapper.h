// The rclone target: archives go to any remote the user has set up in
// rclone ("rclone config"), through the rclone program, one command per
// operation. The location is an rclone path, "remote:folder/in/remote".
// Stowline keeps no credentials for it: they stay in rclone's own
// configuration (its standard place, or RCLONE_CONFIG).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "targets/CTargetWrapper.h"
#include "targets/RcloneRemote.h"

namespace stowline {

class CRcloneWrapper : public CTargetWrapper {
 public:
  void* GetFileFunctions(ZipFileFunctions& out) override;
  // The location becomes the folder prefix: "remote:a/b" gives "remote:a/b/",
  // "remote:" stays. An empty location fails.
  bool PreparePath(std::string& path, std::string& host, std::string& error) override;
  // Lists the target folder: that proves rclone, the remote, its login and
  // the network in one command, and the listing serves the run's lookups.
  bool Connect(const std::string& host, const std::string& path, const std::string& user,
               const std::string& password, std::string& error) override;
  // A failure leaves its status text in LastTransferError.
  void DeleteFile(const std::string& path) override;
  bool FindFirst(bool& found, const std::string& directory, std::string& error) override;
  void FindNext(bool& more, bool& isFile, std::string& name, uint64_t& size) override;
  void FindClose() override;
  uint32_t GetAttributes(const std::string& path) override;
  // A failure leaves its status text in LastTransferError.
  bool RenameFile(const std::string& from, const std::string& to) override;

 private:
  RcloneRemote remote_;
  std::vector<RcloneEntry> listing_;
  size_t next_ = 0;
};

}  // namespace stowline
