#include "targets/FtpSession.h"

#include <openssl/crypto.h>

#include <utility>

namespace stowline {

namespace {

// A listing larger than this is refused rather than held in memory.
constexpr size_t kMaxListingBytes = 64u << 20;

std::unique_ptr<FtpSession>& Slot() {
  static std::unique_ptr<FtpSession> session;
  return session;
}

struct ListingSink {
  std::string text;
  bool tooLarge = false;
};

size_t CollectListing(char* data, size_t size, size_t count, void* user) {
  ListingSink* sink = static_cast<ListingSink*>(user);
  size_t bytes = size * count;
  if (sink->text.size() + bytes > kMaxListingBytes) {
    sink->tooLarge = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  sink->text.append(data, bytes);
  return bytes;
}

// FTP requests without a body still hand libcurl's informational lines
// ("Content-Length: ...") to the write function; they are not wanted.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Replies that mean the server does not know the command asked for.
bool IsUnknownCommandReply(long code) {
  return code == 500 || code == 501 || code == 502 || code == 504;
}

// Replies that mean the folder is not there (or not reachable for us).
bool IsMissingReply(long code) { return code == 450 || code == 550; }

}  // namespace

FtpSession::FtpSession(const FtpServerAddress& address, const std::string& user,
                       const std::string& password, bool passive, FtpLimits limits)
    : address_(address), user_(user), password_(password), passive_(passive),
      limits_(std::move(limits)),
      share_(NewFtpConnectionShare()), control_(NewFtpEasy()) {}

FtpSession::~FtpSession() {
  // The password should not outlive the session in freed memory.
  OPENSSL_cleanse(password_.data(), password_.size());
}

std::unique_ptr<FtpSession> FtpSession::Open(const FtpServerAddress& address,
                                             const std::string& user,
                                             const std::string& password, bool passive,
                                             std::string& error, int& number, FtpLimits limits) {
  std::unique_ptr<FtpSession> session(
      new FtpSession(address, user, password, passive, std::move(limits)));
  if (!session->control_ || !session->share_) {
    error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    number = InternetError::FromCurl(CURLE_OUT_OF_MEMORY);
    return nullptr;
  }
  // A request without a body: log in and stop.
  CURLcode code = session->Run(
      "/", [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_NOBODY, 1L); }, error);
  if (code != CURLE_OK) {
    number = InternetError::FromCurl(code);
    return nullptr;
  }
  number = 0;
  return session;
}

FtpSession* FtpSession::Current() { return Slot().get(); }

void FtpSession::Install(std::unique_ptr<FtpSession> session) { Slot() = std::move(session); }

void FtpSession::Close() { Slot().reset(); }

bool FtpSession::Configure(CURL* curl, const std::string& path, char* errorBuffer) const {
  errorBuffer[0] = '\0';
  std::string url = FtpUrl(address_, path);
  bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp") == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str()) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str()) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer) == CURLE_OK;
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SHARE, share_.get());
  // Paths are always absolute, so no working folder is relied upon.
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectSeconds);
  WatchStopFlag(curl, limits_.stop);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, 30000L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  // Active transfers by default: the server connects back to the address of
  // the control connection. Passive when the settings ask for it.
  if (!passive_) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
  return ok;
}

template <typename Setup>
CURLcode FtpSession::Run(const std::string& path, Setup setup, std::string& error) {
  CURL* curl = control_.get();
  curl_easy_reset(curl);  // keeps the open control connection
  CURLcode code = CURLE_OUT_OF_MEMORY;
  if (Configure(curl, path, errorBuffer_)) {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    setup(curl);
    code = curl_easy_perform(curl);
  }
  lastErrorNumber_ = code == CURLE_OK ? 0 : InternetError::FromCurl(code);
  if (code != CURLE_OK) error = CurlFailureText(code, errorBuffer_);
  return code;
}

bool FtpSession::Commands(const std::vector<std::string>& lines, std::string& error) {
  FtpSlistPtr quote;
  for (const std::string& line : lines) {
    if (!AppendFtpLine(quote, line)) {
      error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
      return false;
    }
  }
  CURLcode code = Run(
      "/",
      [&quote](CURL* curl) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_QUOTE, quote.get());
      },
      error);
  // The list must not stay referenced by the handle after it is freed.
  curl_easy_setopt(control_.get(), CURLOPT_QUOTE, nullptr);
  return code == CURLE_OK;
}

bool FtpSession::FileSize(const std::string& path, int64_t& size, std::string& error,
                          CURLcode& code) {
  code = Run(
      path, [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_NOBODY, 1L); }, error);
  if (code != CURLE_OK) return false;
  curl_off_t length = -1;
  if (curl_easy_getinfo(control_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
    length = -1;
  size = length;
  return true;
}

FtpSession::ListResult FtpSession::List(const std::string& directory,
                                        std::vector<FtpListEntry>& entries, std::string& error) {
  // The machine-readable listing first; servers that lack it get LIST.
  for (const char* command : {"MLSD", "LIST"}) {
    ListingSink sink;
    CURLcode code = Run(
        directory,
        [&sink, command](CURL* curl) {
          curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command);
          curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectListing);
          curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        },
        error);
    if (code == CURLE_OK) {
      entries = command[0] == 'M' ? ParseMlsdListing(sink.text) : ParseListListing(sink.text);
      return ListResult::kListed;
    }
    if (sink.tooLarge) {
      error = "The folder listing is too large";
      return ListResult::kFailed;
    }
    long reply = 0;
    curl_easy_getinfo(control_.get(), CURLINFO_RESPONSE_CODE, &reply);
    if (IsMissingReply(reply)) return ListResult::kMissing;
    if (!IsUnknownCommandReply(reply)) return ListResult::kFailed;
  }
  return ListResult::kFailed;
}

FtpEasyPtr FtpSession::NewTransferHandle(const std::string& path, char* errorBuffer,
                                         std::shared_ptr<CURLSH>& share) const {
  share = share_;
  FtpEasyPtr curl = NewFtpEasy();
  if (curl && !Configure(curl.get(), path, errorBuffer)) curl.reset();
  return curl;
}

}  // namespace stowline
