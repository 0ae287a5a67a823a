#include "desktop/FtpFolderProbe.h"

#include "config/AppSettings.h"

namespace stowline {

std::unique_ptr<FtpSession> FtpFolderProbe::Open(const std::string& appFolder,
                                                 const FtpServerAddress& address,
                                                 const std::string& folder,
                                                 const std::string& user,
                                                 const std::string& password,
                                                 std::vector<FtpListEntry>& entries,
                                                 std::string& reason) {
  // A line break in a name could end an FTP command early and start another.
  if (HasControlCharacter(user) || HasControlCharacter(password)) {
    reason = "The user name or the password holds a control character";
    return nullptr;
  }
  bool passive = !appFolder.empty() && AppSettings(appFolder).FtpPassive();
  int number = 0;
  std::unique_ptr<FtpSession> session =
      FtpSession::Open(address, user, password, passive, reason, number);
  if (!session) return nullptr;
  if (!List(*session, folder, entries, reason)) return nullptr;
  return session;
}

bool FtpFolderProbe::List(FtpSession& session, const std::string& folder,
                          std::vector<FtpListEntry>& entries, std::string& reason) {
  entries.clear();
  if (!IsUsableFtpPath(folder)) {
    reason = "Unusable folder name on the FTP server";
    return false;
  }
  std::string error;
  switch (session.List(folder, entries, error)) {
    case FtpSession::ListResult::kListed:
      return true;
    case FtpSession::ListResult::kMissing:
      reason = "The folder " + folder + " was not found on the server";
      return false;
    case FtpSession::ListResult::kFailed:
      break;
  }
  reason = error.empty() ? "The folder " + folder + " cannot be listed" : error;
  return false;
}

bool FtpFolderProbe::IsFolder(const FtpListEntry& entry) {
  return !entry.isFile && entry.name != "." && entry.name != "..";
}

}  // namespace stowline
