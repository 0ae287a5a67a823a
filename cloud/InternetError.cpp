#include "cloud/InternetError.h"

namespace stowline {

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

const char* InternetError::Describe(int number) {
  switch (number) {
    // The cloud service's own answers.
    case -1: return "The cloud service had an internal error";
    case -2: return "The cloud service refused the request as malformed";
    case -3: return "The cloud service is busy; try again later";
    case -4: return "The cloud service limits the rate of requests; try again later";
    case -5: return "The cloud service could not complete the request";
    case -6: return "Too many requests for this resource at the cloud service";
    case -7: return "The cloud service refused a request out of range";
    case -8: return "The cloud service's upload or download address has expired";
    case -9: return "The file or folder does not exist in the cloud";
    case -10: return "The cloud folder would contain itself";
    case -11: return "Access to the cloud file or folder was denied";
    case -12: return "The cloud file or folder already exists";
    case -13: return "The cloud service reported an incomplete request";
    case -14: return "The cloud service refused a key";
    case -15: return "The cloud session has expired";
    case -16: return "The cloud account is blocked";
    case -17: return "The cloud storage quota is exceeded";
    case -18: return "The cloud service is temporarily unavailable";
    case -19: return "Too many connections to the cloud service";
    // Internet error numbers.
    case 12001: return "No more connections could be opened";
    case 12002: return "The connection timed out";
    case 12003: return "The server sent an error message";
    case 12004: return "An internal error occurred in the connection";
    case 12005: return "The server address is not valid";
    case 12006: return "The address names an unknown protocol";
    case 12007: return "The server name could not be resolved";
    case 12008: return "The protocol could not be found";
    case 12009: case 12010: case 12011: return "A connection option was not valid";
    case 12012: return "Network support is shutting down";
    case 12013: return "The user name was not accepted";
    case 12014: return "Wrong user name or password";
    case 12015: return "The login failed";
    case 12016: return "The operation is not allowed";
    case 12017: return "The operation was cancelled";
    case 12018: case 12019: return "The connection was in the wrong state";
    case 12026: return "The request is still pending";
    case 12028: return "The requested item was not found";
    case 12029: return "The connection was refused";
    case 12030: return "The connection was broken while sending";
    case 12031: return "The connection was reset by the server";
    case 12032: return "The request must be sent again";
    case 12037: return "The server's certificate has expired or is not yet valid";
    case 12038: return "The server's certificate names another host";
    case 12044: return "The server asks for a client certificate";
    case 12045: return "The server's certificate was issued by an unknown authority";
    case 12110: return "Another FTP transfer is in progress";
    case 12111: return "The FTP connection was dropped";
    case 12112: return "The FTP server has no passive mode";
    case 12151: return "The server is too old for this request";
    case 12152: return "The server's answer was not valid";
    case 12153: return "The server's answer had an invalid header";
    case 12157: return "A secure channel could not be made";
    case 12163: return "The network is disconnected";
    case 12164: return "The server could not be reached";
    case 12165: return "The proxy server could not be reached";
    case 12175: return "A secure connection could not be made, or the certificate was refused";
    default: return number >= 12000 && number <= 12999 ? "A network error occurred"
                                                        : "An unknown error occurred";
  }
}

}  // namespace stowline
