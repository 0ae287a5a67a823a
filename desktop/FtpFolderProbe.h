// Logs in to an FTP server and lists one folder, the way the FTP target
// does it (passive mode when the settings ask for it), for a person waiting
// for the answer: one attempt, a connection wait of 10 s at most, and a stop
// flag that ends it early. Used by the backup options page to test a target
// and by the FTP folder browser, on a worker thread.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "cloud/CurlStop.h"
#include "targets/FtpListing.h"
#include "targets/FtpLocation.h"
#include "targets/FtpSession.h"

namespace stowline {

class FtpFolderProbe {
  Q_DECLARE_TR_FUNCTIONS(FtpFolderProbe)

 public:
  static constexpr long kConnectSeconds = 10;

  // `folder` is absolute and ends with "/". On failure returns null with a
  // reason (the cause in words, then the server's or libcurl's text) that
  // never holds the password.
  static std::unique_ptr<FtpSession> Open(const std::string& appFolder,
                                          const FtpServerAddress& address,
                                          const std::string& folder, const std::string& user,
                                          const std::string& password,
                                          std::vector<FtpListEntry>& entries, QString& reason,
                                          StopFlag stop = nullptr);
  // Lists `folder` (absolute, ending with "/"); false with a reason when it
  // cannot be listed or is missing.
  static bool List(FtpSession& session, const std::string& folder,
                   std::vector<FtpListEntry>& entries, QString& reason);
  // True for entries that stand for a folder one can open.
  static bool IsFolder(const FtpListEntry& entry);
};

}  // namespace stowline
