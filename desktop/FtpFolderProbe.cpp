/*
 * Opens an FTP session with one attempt and a 10 s connection limit, then lists one folder through
 * List. Both functions turn a failure into a reason for the user. Open returns the session only
 * after the folder has been listed, so a caller gets a live session and its entries together, or
 * nothing.
 */
#include "desktop/FtpFolderProbe.h"

#include "config/AppSettings.h"
#include "desktop/ConnectionFailure.h"

namespace stowline {
std::unique_ptr<FtpSession> FtpFolderProbe::Open(const std::string& appFolder,
                                                 const FtpServerAddress& address,
                                                 const std::string& folder,
                                                 const std::string& user,
                                                 const std::string& password,
                                                 std::vector<FtpListEntry>& entries,
                                                 QString& reason, StopFlag stop) {
  // A line break in a name could end an FTP command early and start another.
  if (HasControlCharacter(user) || HasControlCharacter(password)) {
    reason = tr("The user name or the password holds a control character");
    return nullptr;
  }
  // Passive mode comes from the application's settings; with no application folder it stays off.
  bool passive = !appFolder.empty() && AppSettings(appFolder).FtpPassive();
  int number = 0;
  std::string error;
  FtpLimits limits;
  limits.connectSeconds = kConnectSeconds;
  limits.stop = std::move(stop);
  std::unique_ptr<FtpSession> session =
      FtpSession::Open(address, user, password, passive, error, number, limits);
  if (!session) {
    // The reason starts with the cause for the error number, then a newline and the library's
    // text.
    reason = ConnectionFailure::Cause(number) + QLatin1Char('\n') + QString::fromStdString(error);
    return nullptr;
  }
  if (!List(*session, folder, entries, reason)) return nullptr;
  return session;
}

bool FtpFolderProbe::List(FtpSession& session, const std::string& folder,
                          std::vector<FtpListEntry>& entries, QString& reason) {
  // The entries are cleared first, so a failed listing never leaves entries from an earlier call.
  entries.clear();
  if (!IsUsableFtpPath(folder)) {
    reason = tr("Unusable folder name on the FTP server");
    return false;
  }
  const QString name = QString::fromStdString(folder);
  std::string error;
  switch (session.List(folder, entries, error)) {
    case FtpSession::ListResult::kListed:
      return true;
    case FtpSession::ListResult::kMissing:
      reason = tr("The folder %1 was not found on the server")
                   .arg(name);
      return false;
    case FtpSession::ListResult::kFailed:
      break;
  }
  // A failed listing with no text gets a generic reason. When there is text and the last error
  // number is nonzero, the cause for that number goes before it.
  if (error.empty()) {
    reason = tr("The folder %1 cannot be listed").arg(name);
  } else {
    reason = QString::fromStdString(error);
    if (session.lastErrorNumber() != 0)
      reason = ConnectionFailure::Cause(session.lastErrorNumber()) + QLatin1Char('\n') + reason;
  }
  return false;
}

bool FtpFolderProbe::IsFolder(const FtpListEntry& entry) {
  // "." and ".." are left out, so a browser never offers the folder itself or its parent as a
  // folder to open.
  return !entry.isFile && entry.name != "." && entry.name != "..";
}

}  // namespace stowline
