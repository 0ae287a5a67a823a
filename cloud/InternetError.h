// Failed transfers are reported with the Windows Internet error numbers, so
// that status texts and retry decisions keep their meaning across platforms.
#pragma once

#include <curl/curl.h>

namespace stowline {

class InternetError {
 public:
  static constexpr int kTimeout = 12002;
  static constexpr int kInternal = 12004;
  static constexpr int kNameNotResolved = 12007;
  static constexpr int kLoginFailure = 12014;
  static constexpr int kCannotConnect = 12029;
  static constexpr int kConnectionAborted = 12030;
  static constexpr int kConnectionReset = 12031;
  static constexpr int kInvalidServerResponse = 12152;
  static constexpr int kSecureFailure = 12175;

  static int FromCurl(CURLcode code);
  // Codes worth another attempt: -3 from the service, and the numbers for
  // time-outs, name resolution, refused, broken or reset connections,
  // invalid answers and lost networks.
  static bool IsRetryable(int code);
  // Plain words for an Internet error number, for people to read; null for
  // a number that has none.
  static const char* Describe(int number);
};

}  // namespace stowline
