// Lets another thread end a libcurl transfer early: the progress callback,
// which libcurl calls at least once a second, reads a shared flag.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <memory>

namespace stowline {

// Set by the thread that wants the transfer ended; the owner of the handle
// keeps its share while the handle may run.
using StopFlag = std::shared_ptr<const std::atomic<bool>>;

inline int StopWhenFlagged(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// Makes `curl` end with CURLE_ABORTED_BY_CALLBACK once `flag` is set. A null
// flag leaves the handle as it is.
inline void WatchStopFlag(CURL* curl, const StopFlag& flag) {
  if (!flag) return;
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &StopWhenFlagged);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(flag.get()));
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace stowline
