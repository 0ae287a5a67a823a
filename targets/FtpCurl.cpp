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

int InternetErrorFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return 12002;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return 12007;
    case CURLE_COULDNT_CONNECT:
      return 12029;
    case CURLE_SEND_ERROR:
      return 12030;
    case CURLE_RECV_ERROR:
      return 12031;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
      return 12152;
    case CURLE_LOGIN_DENIED:
      return 12014;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return 12175;
    default:
      return 12004;
  }
}

std::string CurlFailureText(CURLcode code, const char* errorBuffer) {
  if (errorBuffer != nullptr && errorBuffer[0] != '\0') return errorBuffer;
  return curl_easy_strerror(code);
}

}  // namespace stowline
