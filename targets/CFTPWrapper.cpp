/*
 * Implements the FTP target over a process-wide FtpSession. Connect checks the host, path and
 * credentials, opens a session and installs it. DeleteFile, RenameFile and FindFirst then act on
 * FtpSession::Current and do nothing, or fail, when no session is installed. Failures go to the
 * transfer-failure record, and the run's status text is built from an Internet error number kept
 * in a file-level variable, so LastErrorNumber can still report a failed Connect when no session
 * exists. FindFirst fills a listing that FindNext walks and FindClose empties.
 */
#include "targets/CFTPWrapper.h"

#include <utility>

#include "config/AppSettings.h"
#include "targets/FtpFileFunctions.h"
#include "targets/FtpLocation.h"
#include "targets/FtpSession.h"
#include "targets/TransferState.h"

namespace stowline {

namespace {

// The number of the last failed Connect, for when no session exists.
int connectErrorNumber = 0;

// Failures found before anything reached the server.
void RecordFailure(int number, const std::string& text) {
  RecordTransferFailure({number, false, text});
}

// The run's status for a failed login: the transient text when trying again
// later may help, a text of its own for a refused login or anything else
// that will not pass by itself.
std::string ConnectFailureStatus(int number) {
  // Picks one of three templates by the number; for example a retryable 12029 yields "Failure -
  // Couldn't establish connection (12029)" once the single "%d" is replaced below.
  std::string text = number == InternetError::kLoginFailure ? "Failure - Login refused (%d)"
                     : InternetError::IsRetryable(number)   ? "Failure - Couldn't establish connection (%d)"
                                                            : "Failure - Couldn't use the FTP server (%d)";
  text.replace(text.find("%d"), 2, std::to_string(number));
  // Every caller here records the failure before building this status.
  return WithTransferCause(text);
}

}  // namespace

CFTPWrapper::CFTPWrapper(std::string appFolder) : appFolder_(std::move(appFolder)) {}

void* CFTPWrapper::GetFileFunctions(ZipFileFunctions& out) {
  FillFtpFileFunctions(out);
  return nullptr;
}

bool CFTPWrapper::PreparePath(std::string& path, std::string& host, std::string&) {
  SplitFtpLocation(path, host);
  return true;
}

bool CFTPWrapper::Connect(const std::string& host, const std::string& path,
                          const std::string& user, const std::string& password,
                          std::string& status) {
  // Clears the previous failure, any open session and the stored number first, so a failed Connect
  // leaves no session and LastErrorNumber then reports this attempt's number.
  ClearTransferFailure();
  FtpSession::Close();
  connectErrorNumber = 0;
  FtpServerAddress address;
  // A malformed host or path fails before any network contact, numbered as a curl URL-malformat
  // error.
  if (!ParseFtpHost(host, address) || !IsUsableFtpPath(path)) {
    connectErrorNumber = InternetError::FromCurl(CURLE_URL_MALFORMAT);
    RecordFailure(connectErrorNumber, "The FTP server's address is not valid");
    status = ConnectFailureStatus(connectErrorNumber);
    return false;
  }
  // Control characters in the user name or password are refused up front, numbered as a denied
  // login.
  if (HasControlCharacter(user) || HasControlCharacter(password)) {
    connectErrorNumber = InternetError::FromCurl(CURLE_LOGIN_DENIED);
    RecordFailure(connectErrorNumber, "The user name or the password holds a control character");
    status = ConnectFailureStatus(connectErrorNumber);
    return false;
  }
  // An empty appFolder_ keeps active transfers without reading Stowline.ini.
  bool passive = !appFolder_.empty() && AppSettings(appFolder_).FtpPassive();
  std::string error;
  std::unique_ptr<FtpSession> session =
      FtpSession::Open(address, user, password, passive, error, connectErrorNumber);
  if (!session) {
    RecordNetworkFailure(connectErrorNumber, error);
    status = ConnectFailureStatus(connectErrorNumber);
    return false;
  }
  // Every path sent later is absolute, so the server's working folder does
  // not matter and is left where the login put it.
  FtpSession::Install(std::move(session));
  return true;
}

void CFTPWrapper::Disconnect() {
  // Ends any listing in progress before the session goes away.
  FindClose();
  FtpSession::Close();
}

void CFTPWrapper::DeleteFile(const std::string& path) {
  FtpSession* session = FtpSession::Current();
  // Without a session the delete is skipped and nothing is recorded.
  if (session == nullptr) return;
  if (!IsUsableFtpPath(path)) {
    RecordFailure(InternetError::kInternal, "Unusable file name on the FTP server");
    return;
  }
  std::string error;
  if (!session->Commands({"DELE " + path}, error))
    RecordNetworkFailure(session->lastErrorNumber(), error);
}

bool CFTPWrapper::RenameFile(const std::string& from, const std::string& to) {
  FtpSession* session = FtpSession::Current();
  if (session == nullptr || !IsUsableFtpPath(from) || !IsUsableFtpPath(to)) return false;
  std::string error;
  // Success is reported only when Commands accepts the RNFR and RNTO pair.
  if (session->Commands({"RNFR " + from, "RNTO " + to}, error)) return true;
  RecordNetworkFailure(session->lastErrorNumber(), error);
  return false;
}

bool CFTPWrapper::FindFirst(bool& found, const std::string& directory, std::string& error) {
  found = false;
  FindClose();
  FtpSession* session = FtpSession::Current();
  if (session == nullptr) return false;
  std::string folder = directory;
  // Appending "/" makes "/backups" and "/backups/" list the same folder.
  if (folder.empty() || folder.back() != '/') folder += '/';
  // This default is the reason reported when the path check fails and List is never called.
  std::string reason = "Unusable folder name on the FTP server";
  FtpSession::ListResult result = FtpSession::ListResult::kFailed;
  if (IsUsableFtpPath(folder)) result = session->List(folder, listing_, reason);
  switch (result) {
    case FtpSession::ListResult::kListed:
      // An empty folder still succeeds, with found false.
      found = !listing_.empty();
      return true;
    case FtpSession::ListResult::kMissing:
      return true;  // a missing folder holds no files
    case FtpSession::ListResult::kFailed:
      break;
  }
  listing_.clear();
  error = "Failure - FTP Connection failed. Additional information:\n" + reason;
  return false;
}

void CFTPWrapper::FindNext(bool& more, bool& isFile, std::string& name, uint64_t& size) {
  // Past the end, more and isFile become false while name and size keep their old values.
  if (next_ >= listing_.size()) {
    more = false;
    isFile = false;
    return;
  }
  const FtpListEntry& entry = listing_[next_++];
  isFile = entry.isFile;
  name = entry.name;
  size = entry.size;
  // With two entries, the first call gives more true and the second false.
  more = next_ < listing_.size();
}

void CFTPWrapper::FindClose() {
  listing_.clear();
  next_ = 0;
}

// Every path is reported as a normal file, without asking the server.
uint32_t CFTPWrapper::GetAttributes(const std::string&) { return kAttributeNormal; }

int CFTPWrapper::LastErrorNumber() {
  FtpSession* session = FtpSession::Current();
  return session ? session->lastErrorNumber() : connectErrorNumber;
}

}  // namespace stowline
