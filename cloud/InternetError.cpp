/*
 * Maps libcurl result codes onto the Windows Internet error numbers declared in the header,
 * decides which numbers merit another attempt, and gives the mapped numbers a readable text.
 * FromCurl's results feed IsRetryable in the client's retry loop and Describe in messages for
 * people.
 */
#include "cloud/InternetError.h"

namespace stowline {

// Every curl code not listed, CURLE_ABORTED_BY_CALLBACK from a raised stop flag included, becomes
// kInternal, which IsRetryable rejects, so an aborted or unknown failure ends a retry loop at
// once.
int InternetError::FromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return kTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kCannotConnect;
    case CURLE_SEND_ERROR:
      return kConnectionAborted;
    case CURLE_RECV_ERROR:
      return kConnectionReset;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
      return kInvalidServerResponse;
    case CURLE_LOGIN_DENIED:
      return kLoginFailure;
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
      return kSecureFailure;
    default:
      return kInternal;
  }
}

// Of FromCurl's results, kTimeout, kNameNotResolved, kCannotConnect, kConnectionAborted,
// kConnectionReset and kInvalidServerResponse appear here; kInternal, kLoginFailure and
// kSecureFailure do not, so bad credentials or certificate trouble fail at the first attempt.
bool InternetError::IsRetryable(int code) {
  switch (code) {
    case -3:
    case 12002:
    case 12007:
    case 12026:
    case 12029:
    case 12030:
    case 12031:
    case 12032:
    case 12151:
    case 12152:
    case 12163:
    case 12164:
    case 12165:
      return true;
    default:
      return false;
  }
}

// Covers exactly the numbers FromCurl can produce; -3 and the other retryable numbers not listed
// here give null, so callers must cope with a missing text.
const char* InternetError::Describe(int number) {
  switch (number) {
    case kTimeout:
      return "The server did not answer in time";
    case kInternal:
      return "An internal error occurred";
    case kNameNotResolved:
      return "The server name could not be resolved";
    case kLoginFailure:
      return "Wrong user name or password";
    case kCannotConnect:
      return "The connection to the server could not be made";
    case kConnectionAborted:
      return "The connection to the server was broken";
    case kConnectionReset:
      return "The connection was reset by the server";
    case kInvalidServerResponse:
      return "The server's answer could not be understood";
    case kSecureFailure:
      return "The secure connection could not be set up";
    default:
      return nullptr;
  }
}

}  // namespace stowline
