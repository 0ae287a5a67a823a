// Owning libcurl handles and the error texts of the FTP target.
#pragma once

#include <curl/curl.h>

#include "cloud/InternetError.h"
#include "targets/TransferState.h"

#include <memory>
#include <string>

namespace stowline {

struct FtpEasyFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FtpMultiFree {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct FtpSlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct FtpShareFree {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};

using FtpEasyPtr = std::unique_ptr<CURL, FtpEasyFree>;
using FtpMultiPtr = std::unique_ptr<CURLM, FtpMultiFree>;
using FtpSlistPtr = std::unique_ptr<curl_slist, FtpSlistFree>;

// Makes sure libcurl's process-wide state exists before the first handle.
void FtpGlobalInit();

// A new easy handle, or null when libcurl is out of memory.
FtpEasyPtr NewFtpEasy();

// A connection cache that several handles of one thread use together, so
// that a transfer can take over a logged-in control connection. Handles
// using it must be cleaned up before it; owners keep it alive by sharing it.
// Null when libcurl is out of memory.
std::shared_ptr<CURLSH> NewFtpConnectionShare();

// Appends a line to a command list; false when out of memory.
bool AppendFtpLine(FtpSlistPtr& list, const std::string& line);

// libcurl's error buffer, or its generic text for `code` when that is empty.
std::string CurlFailureText(CURLcode code, const char* errorBuffer);

// What a failed FTP request means: the Internet error number of `code`, and
// plain words that tell the server's refusals apart (a folder that is not
// there, access denied, a full disk on the server).
TransferCause FtpCause(CURLcode code);
// Records an FTP failure in LastTransferError and LastTransferCause, with
// `detail` (libcurl's text, the server's reply) behind the words.
void RecordFtpFailure(CURLcode code, const std::string& detail);

}  // namespace stowline
