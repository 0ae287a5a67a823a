#include "targets/FtpCurl.h"

#include <mutex>

namespace stowline {

void FtpGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FtpEasyPtr NewFtpEasy() {
  FtpGlobalInit();
  return FtpEasyPtr(curl_easy_init());
}

std::shared_ptr<CURLSH> NewFtpConnectionShare() {
  FtpGlobalInit();
  CURLSH* share = curl_share_init();
  if (share == nullptr) return nullptr;
  // Only the engine's thread uses the handles, so no lock functions.
  if (curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
    curl_share_cleanup(share);
    return nullptr;
  }
  return std::shared_ptr<CURLSH>(share, FtpShareFree());
}

bool AppendFtpLine(FtpSlistPtr& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  (void)list.release();  // `grown` now owns the old nodes
  list.reset(grown);
  return true;
}

std::string CurlFailureText(CURLcode code, const char* errorBuffer) {
  if (errorBuffer != nullptr && errorBuffer[0] != '\0') return errorBuffer;
  return curl_easy_strerror(code);
}

}  // namespace stowline
