// The FTP target: archives are written straight to, and read straight from,
// a folder on an FTP server, through libcurl. Nothing is staged locally.
//
// The location is "host/dir", optionally with "ftp://" in front (any letter
// case) and "\" for "/". "host:port/dir" picks another port than 21.
// Transfers are active unless "[FTP] Passive=1" in Stowline.ini asks for
// passive ones. The session is process-wide (FtpSession); this object only
// keeps the listing in progress.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "targets/CTargetWrapper.h"
#include "targets/FtpListing.h"

namespace stowline {

class CFTPWrapper : public CTargetWrapper {
 public:
  // `appFolder` (with trailing "/") holds Stowline.ini; empty: defaults.
  explicit CFTPWrapper(std::string appFolder);

  void* GetFileFunctions(ZipFileFunctions& out) override;
  // Always succeeds: `host` gets the server part, `path` the folder, which
  // begins and ends with "/".
  bool PreparePath(std::string& path, std::string& host, std::string& error) override;
  // Logs in. On failure returns false with the cause in LastTransferError
  // and the run's status in `error`: "Failure - Couldn't establish
  // connection (%d): " and the cause when a later try may succeed, "Failure -
  // Login refused (%d): ..." for a refused login.
  bool Connect(const std::string& host, const std::string& path, const std::string& user,
               const std::string& password, std::string& error) override;
  void Disconnect() override;
  // Deletes the file `path` (absolute). A failure leaves its reason in
  // LastTransferError; nothing else is reported.
  void DeleteFile(const std::string& path) override;
  bool FindFirst(bool& found, const std::string& directory, std::string& error) override;
  void FindNext(bool& more, bool& isFile, std::string& name, uint64_t& size) override;
  void FindClose() override;
  uint32_t GetAttributes(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;

  // The Windows Internet error number of the session's last failure
  // (0 without one); the connection failure's number after a failed Connect.
  static int LastErrorNumber();

 private:
  std::string appFolder_;
  std::vector<FtpListEntry> listing_;
  size_t next_ = 0;
};

}  // namespace stowline
