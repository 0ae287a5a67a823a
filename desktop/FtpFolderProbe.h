// Logs in to an FTP server and lists one folder, the way the FTP target
// does it (passive mode when the settings ask for it). Used by the backup
// options page to test a target and by the FTP folder browser.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "targets/FtpListing.h"
#include "targets/FtpLocation.h"
#include "targets/FtpSession.h"

namespace stowline {

class FtpFolderProbe {
 public:
  // `folder` is absolute and ends with "/". On failure returns null with a
  // reason that never holds the password.
  static std::unique_ptr<FtpSession> Open(const std::string& appFolder,
                                          const FtpServerAddress& address,
                                          const std::string& folder, const std::string& user,
                                          const std::string& password,
                                          std::vector<FtpListEntry>& entries,
                                          std::string& reason);
  // Lists `folder` (absolute, ending with "/"); false with a reason when it
  // cannot be listed or is missing.
  static bool List(FtpSession& session, const std::string& folder,
                   std::vector<FtpListEntry>& entries, std::string& reason);
  // True for entries that stand for a folder one can open.
  static bool IsFolder(const FtpListEntry& entry);
};

}  // namespace stowline
