/*
 * Wraps libcurl for the FTP target. It runs process-wide initialisation once before any handle is
 * made, builds owning easy and share handles, and grows command lists without losing ownership. It
 * also maps CURLcode results onto transfer causes with plain words, and RecordFtpFailure feeds
 * that cause into the shared transfer failure state.
 */
#include "targets/FtpCurl.h"

#include <mutex>

namespace stowline {

void FtpGlobalInit() {
  static std::once_flag once;
  // call_once runs curl_global_init a single time, even when several threads ask for handles at
  // once.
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
    // Freed here because no owner holds the share yet, so a half-set-up share is never returned.
    curl_share_cleanup(share);
    return nullptr;
  }
  return std::shared_ptr<CURLSH>(share, FtpShareFree());
}

bool AppendFtpLine(FtpSlistPtr& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  // On failure curl_slist_append leaves the old list untouched, so `list` still owns it and frees
  // it later.
  if (grown == nullptr) return false;
  (void)list.release();  // `grown` now owns the old nodes
  list.reset(grown);
  return true;
}

std::string CurlFailureText(CURLcode code, const char* errorBuffer) {
  if (errorBuffer != nullptr && errorBuffer[0] != '\0') return errorBuffer;
  return curl_easy_strerror(code);
}

TransferCause FtpCause(CURLcode code) {
  const int number = InternetError::FromCurl(code);
  // Starts from the generic Internet error mapping. The switch only replaces the words, except for
  // a full server disk, which is also marked transient so that it can be retried.
  TransferCause cause{number, InternetError::IsRetryable(number), InternetError::Describe(number)};
  switch (code) {
    case CURLE_UPLOAD_FAILED:
      cause.words = "The FTP server refused to store the file";
      break;
    case CURLE_REMOTE_ACCESS_DENIED:
      cause.words = "The FTP server denied access";
      break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
      cause.words = "The file or folder does not exist on the FTP server";
      break;
    case CURLE_REMOTE_DISK_FULL:
      cause.words = "The FTP server's disk is full";
      cause.transient = true;
      break;
    case CURLE_QUOTE_ERROR:
      cause.words = "The FTP server refused a command";
      break;
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
      cause.words = "The data connection to the FTP server could not be made";
      break;
    default:
      break;
  }
  return cause;
}

void RecordFtpFailure(CURLcode code, const std::string& detail) {
  RecordTransferFailure(FtpCause(code), detail);
}

}  // namespace stowline
