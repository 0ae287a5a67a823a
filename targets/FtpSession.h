// The process-wide FTP session: where the server is, who logs in, and the
// control connection that carries commands and listings. The FTP I/O table
// is handed a null opaque pointer, so its entries find the session here.
// Only the engine's thread uses it, one run at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/CurlStop.h"
#include "targets/FtpCurl.h"
#include "targets/FtpListing.h"
#include "targets/FtpLocation.h"

namespace stowline {

// How long a request of an FTP session may wait, and who may end it early.
struct FtpLimits {
  long connectSeconds = 30;
  StopFlag stop;  // null: only the time limits end a request
};

class FtpSession {
 public:
  // Logs in to the server. On failure returns null with libcurl's text in
  // `error` and the matching Windows Internet error number in `number`.
  static std::unique_ptr<FtpSession> Open(const FtpServerAddress& address, const std::string& user,
                                          const std::string& password, bool passive,
                                          std::string& error, int& number,
                                          FtpLimits limits = FtpLimits());

  // The session of this process, or null between Disconnect and Connect.
  static FtpSession* Current();
  static void Install(std::unique_ptr<FtpSession> session);
  static void Close();

  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;
  ~FtpSession();

  // Sends raw command lines (each checked by the caller) one after another;
  // false at the first one the server refuses.
  bool Commands(const std::vector<std::string>& lines, std::string& error);
  // The size of a file; -1 when the server does not tell. False when the
  // file cannot be had, with libcurl's result in `code`.
  bool FileSize(const std::string& path, int64_t& size, std::string& error, CURLcode& code);

  enum class ListResult { kListed, kMissing, kFailed };
  // Entries of the folder `directory` (absolute, ending with "/").
  ListResult List(const std::string& directory, std::vector<FtpListEntry>& entries,
                  std::string& error);

  // A handle set up for a transfer of `path`, reporting into `errorBuffer`
  // (CURL_ERROR_SIZE bytes); null when out of memory. It draws on the
  // session's connections: `share` must outlive it.
  FtpEasyPtr NewTransferHandle(const std::string& path, char* errorBuffer,
                               std::shared_ptr<CURLSH>& share) const;

  // Later requests end as soon as `stop` is raised.
  void SetStopFlag(StopFlag stop) { limits_.stop = std::move(stop); }

  // The Windows Internet error number of the last failure, 0 after success.
  int lastErrorNumber() const { return lastErrorNumber_; }

 private:
  FtpSession(const FtpServerAddress& address, const std::string& user, const std::string& password,
             bool passive, FtpLimits limits);

  bool Configure(CURL* curl, const std::string& path, char* errorBuffer) const;
  // Runs one request on the control handle after `setup` has added its options.
  template <typename Setup>
  CURLcode Run(const std::string& path, Setup setup, std::string& error);

  FtpServerAddress address_;
  std::string user_;
  std::string password_;
  bool passive_;
  FtpLimits limits_;
  std::shared_ptr<CURLSH> share_;  // before control_: it must outlive the handle
  FtpEasyPtr control_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  int lastErrorNumber_ = 0;
};

}  // namespace stowline
