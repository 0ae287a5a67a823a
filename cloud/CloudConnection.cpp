/*
 * Holds one libcurl easy handle that is set up once and reused by each Post. The constructor
 * checks the base address, builds the header list and fixes the TLS, timeout and stop options.
 * Post sets only the URL, body, answer sink and error buffer, and unsets the pointers to its
 * locals once the transfer ends. Answers go through a Sink whose byte limit turns an overlong
 * answer into a write error, which Post tells apart from network failures.
 */
#include "cloud/CloudConnection.h"

#include <mutex>

#include "cloud/InternetError.h"

namespace stowline {

namespace {

void GlobalInit() {
  static std::once_flag once;
  // Runs curl_global_init at most once per process, by whichever thread first builds a connection.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* out;
  size_t limit;
  bool overflow = false;
};

// Storing only `room` bytes and returning 0 makes libcurl end the transfer with CURLE_WRITE_ERROR;
// with limit 10, 6 bytes stored and 8 arriving, 4 are appended and overflow is set.
size_t WriteToSink(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t bytes = size * count;
  size_t room = sink->limit - sink->out->size();
  if (bytes > room) {
    sink->out->append(data, room);
    sink->overflow = true;
    return 0;  // stops the transfer
  }
  sink->out->append(data, bytes);
  return bytes;
}

std::string Trim(std::string text) {
  const char* space = " \t\r\n";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

}  // namespace

bool CloudConnection::ValidBase(std::string_view base) {
  size_t scheme_end = base.find("://");
  if (scheme_end == std::string_view::npos) return false;
  std::string_view scheme = base.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = base.substr(scheme_end + 3);
  size_t host_end = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, host_end);
  // No user information, no white space or control characters.
  if (host.empty() || host.find('@') != std::string_view::npos) return false;
  for (char c : base) {
    if (uint8_t(c) <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

CloudConnection::CloudConnection(std::string base, ConnectionOptions options)
    : base_(std::move(base)), options_(std::move(options)) {
  GlobalInit();
  // On any early return curl_ stays null, so valid() is false and Post answers kInternal.
  if (!ValidBase(base_)) return;
  CurlEasyPtr curl(curl_easy_init());
  if (!curl) return;
  for (const std::string& h : options_.headers) {
    if (!AppendHeader(headers_, h.c_str())) return;
  }
  // A POST of more than 1 KiB would otherwise wait for "100 Continue".
  if (!AppendHeader(headers_, "Expect:")) return;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Revocation is the one check left out.
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NO_REVOKE));
  // The CA file replaces libcurl's bundle file; the system's certificate
  // folder (libcurl's default CA path) stays trusted beside it.
  if (!options_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options_.connect_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options_.stall_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers_.get());
  if (!options_.referrer.empty()) curl_easy_setopt(c, CURLOPT_REFERER, options_.referrer.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteToSink);
  WatchStopFlag(c, options_.stop);
  curl_ = std::move(curl);
}

int CloudConnection::Post(const std::string& path, std::string_view body, std::string& response,
                          bool read_all, size_t max_response, std::string& error_text) {
  error_text.clear();
  if (!curl_) {
    error_text = "no connection";
    return InternetError::kInternal;
  }
  CURL* c = curl_.get();
  std::string url = base_ + path;
  // Without read_all the bound is the size the caller gave `response`, read before clear() empties
  // it: a 4096-byte string asks for at most 4096 bytes.
  Sink sink{&response, read_all ? max_response : response.size()};
  response.clear();
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  last_status_ = 0;
  CURLcode rc = curl_easy_perform(c);
  // Read even after a failure, so a status that came before an error is still reported.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &last_status_);
  // libcurl keeps these pointers, which lead to locals and to the caller's body, so they are unset
  // before returning.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
  if (rc == CURLE_WRITE_ERROR && sink.overflow) {
    // A window that is full is what was asked for; an answer beyond the
    // bound of a whole-answer read is refused.
    if (!read_all) return 0;
    error_text = "The answer is larger than " + std::to_string(max_response) + " bytes";
    return InternetError::kInternal;
  }
  if (rc != CURLE_OK) {
    // The detailed buffer text is preferred over the generic code text, then trimmed and capped at
    // 1024 characters.
    error_text = Trim(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
    if (error_text.size() > 1024) error_text.resize(1024);
    return InternetError::FromCurl(rc);
  }
  return 0;
}

}  // namespace stowline
