// CMegaSupport: transport, login and session storage.
#include "cloud/MegaSupport.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <thread>

#include "cloud/Base64Url.h"
#include "cloud/CloudCrypto.h"
#include "cloud/InternetError.h"
#include "cloud/JsonDocument.h"
#include "cloud/RsaPrivateKey.h"
#include "config/AppSettings.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileNumber.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

// Zero when OpenSSL cannot supply random bytes, so callers still get a value; ids built while it
// fails consist of 'A' only.
uint32_t RandomWord() {
  uint32_t w = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&w), sizeof w) != 1) w = 0;
  return w;
}

// The decimal number of a body such as "-15": optional "-", then digits; stops
// at the first other character.
int ParseLeadingNumber(std::string_view text) {
  // Worked example: "-15" gives -15, "15x" gives 15, and "" or "-" give 0. Digits stop being added
  // once the value passes 100000000, so at most one more lands and the result, at most 1000000009,
  // still fits an int.
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 100000000) break;
    value = value * 10 + (c - '0');
  }
  return int(negative ? -value : value);
}

// Decimal words joined by commas, e.g. {1,22} gives "1,22"; an empty key gives "". This is the
// form SaveSession protects and stores.
std::string JoinWords(const Words& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(words[i]);
  }
  return out;
}

// Inverse of JoinWords: "1,22" gives {1,22}. A trailing comma adds a word parsed from the empty
// piece, and empty text gives {0}, so the result is never empty.
Words SplitWords(const std::string& text) {
  Words words;
  size_t start = 0;
  while (!text.empty() && start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    words.push_back(uint32_t(ParseProfileNumber(text.substr(start, comma - start))));
    start = comma + 1;
  }
  if (words.empty()) words.push_back(0);
  return words;
}

}  // namespace

CloudSettings CloudSettings::FromAppSettings(const AppSettings& settings) {
  return {settings.CloudApiUrl(), settings.CloudSiteUrl(), settings.CloudAppKey(),
          settings.CloudCaFile()};
}

namespace {

// A function-local static read by every later constructor; once it is set to null, the next call
// installs real sleeping again, which is how a null argument to SetDefaultSleepForTesting restores
// the default.
std::function<void(std::chrono::milliseconds)>& DefaultSleep() {
  static std::function<void(std::chrono::milliseconds)> sleep;
  if (!sleep) sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  return sleep;
}

}  // namespace

void CMegaSupport::SetDefaultSleepForTesting(std::function<void(std::chrono::milliseconds)> sleep) {
  DefaultSleep() = std::move(sleep);
}

// The sequence number starts at a random value below 2^24; each ApiRequest increments it.
CMegaSupport::CMegaSupport(CloudSettings settings, Scrambler scrambler)
    : settings_(std::move(settings)),
      scrambler_(std::move(scrambler)),
      sleep_(DefaultSleep()),
      sequence_(RandomWord() & 0x00ffffff) {}

// Key words and password bytes are overwritten before their storage is released.
CMegaSupport::~CMegaSupport() {
  CloseUpload();
  OPENSSL_cleanse(master_key_.data(), master_key_.size() * sizeof(uint32_t));
  OPENSSL_cleanse(password_.data(), password_.size());
}

void CMegaSupport::SetTimeouts(long connect_seconds, long stall_seconds) {
  connect_timeout_ = connect_seconds;
  stall_timeout_ = stall_seconds;
}

// Texts accumulate tab-separated, e.g. "a" then "b" gives "a\tb"; ExecutePost clears them before
// each attempt, so only the last attempt's texts remain.
void CMegaSupport::AppendError(const std::string& text) {
  if (text.empty()) return;
  if (!last_error_.empty()) last_error_ += '\t';
  last_error_ += text;
}

// The stop flag is copied into the options, so SetStopFlag reaches only connections built after
// it.
ConnectionOptions CMegaSupport::BaseOptions() const {
  ConnectionOptions options;
  options.ca_file = settings_.ca_file;
  options.referrer = settings_.site_url + "/";
  options.headers = {
      "Accept: text/html, application/xml;q=0.9, application/xhtml+xml, */*;q=0.1",
      "User-Agent: Opera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 Version/12.12",
      "Content-Type: text/plain;charset=UTF-8",
      "Origin: " + settings_.site_url,
  };
  options.connect_timeout_seconds = connect_timeout_;
  options.stall_timeout_seconds = stall_timeout_;
  options.stop = stop_;
  return options;
}

void CMegaSupport::PrepareConnection() {
  std::string base = settings_.api_url;
  // The trailing slash lets ApiRequest append "cs?id=..." as a relative path.
  if (!base.empty() && base.back() != '/') base += '/';
  auto api = std::make_unique<CloudConnection>(base, BaseOptions());
  // An invalid address leaves api_ null, and every later ApiRequest then gets kNoConnection from
  // ExecutePostInternal.
  if (!api->valid()) {
    AppendError("The cloud API address is not a valid http or https address");
    api_.reset();
    return;
  }
  api_ = std::move(api);
}

void CMegaSupport::Disconnect() {
  CloseUpload();
  api_.reset();
}

// Bracketed: "[-15]" (5 bytes) gives ParseLeadingNumber("-15") = -15, while "[0]" is too short and
// gives 0. Bare bodies of 2 to 4 bytes such as "-9" are read directly, and "-ab" still gives 0.
// Longer bodies count as content, never as errors.
int CMegaSupport::ClassifyBody(std::string_view body) {
  size_t n = body.size();
  if (n >= 4 && n <= 9 && body[0] == '[' && body[1] == '-' && body[n - 1] == ']')
    return ParseLeadingNumber(body.substr(1, n - 2));
  if (n >= 2 && n <= 4 && body[0] == '-') return ParseLeadingNumber(body);
  return 0;
}

int CMegaSupport::ExecutePostInternal(CloudConnection* connection, std::string_view body,
                                      const std::string& path, std::string& response,
                                      bool read_all) {
  // kNoConnection is not retryable, so a missing connection causes no waits.
  if (connection == nullptr || !connection->valid()) return kNoConnection;
  std::string error;
  int code = connection->Post(path, body, response, read_all, kMaxApiAnswer, error);
  if (code != 0) {
    AppendError(error);
    return code;
  }
  // The service's own error number, whatever the HTTP status it came with;
  // else an answer that is not a success (a 500 from an overloaded server)
  // is no answer at all, never content or a completion token.
  code = ClassifyBody(response);
  // Only the status class is checked: 204 passes, while 302 or 503 clear the response and give
  // kInvalidServerResponse, which the retry loop tries again.
  if (code == 0 && connection->last_status() / 100 != 2) {
    AppendError("The server answered HTTP " + std::to_string(connection->last_status()));
    response.clear();
    return InternetError::kInvalidServerResponse;
  }
  return code;
}

int CMegaSupport::ExecutePost(CloudConnection* connection, std::string_view body,
                              const std::string& path, std::string& response, bool read_all) {
  // A window read asks for as many bytes on every attempt.
  const size_t capacity = response.size();
  std::chrono::milliseconds delay(1024);
  int code = 0;
  // Up to six attempts; after each retryable failure the wait doubles, 1024 ms, then 2048, 4096
  // and so on, unless single_attempt_ or a raised stop flag ends the loop first.
  for (int attempt = 1; attempt <= 6; ++attempt) {
    last_error_.clear();
    // A window read may leave the buffer cut to what arrived, so each attempt restores the
    // caller's length.
    if (!read_all) response.resize(capacity);
    code = ExecutePostInternal(connection, body, path, response, read_all);
    if (!InternetError::IsRetryable(code)) break;
    if (single_attempt_ || (stop_ && stop_->load())) break;
    sleep_(delay);
    delay *= 2;
  }
  return code;
}

int CMegaSupport::ApiRequest(const std::string& request, std::string& response) {
  // The path, and with it the id, is built once, so each retry inside ExecutePost resends the same
  // sequence number; the next request uses the incremented one even when this one fails.
  std::string path = "cs?id=" + std::to_string(sequence_) + "&ak=" + settings_.app_key;
  ++sequence_;
  if (!session_id_.empty()) path += "&sid=" + session_id_;
  return ExecutePost(api_.get(), request, path, response, true);
}

int CMegaSupport::Login(const std::string& email, const std::string& password) {
  int code;
  // The stored session is reused only with a master key and the same email and password as last
  // time; the cipher is rebuilt from the key words, since only they are stored.
  if (!session_id_.empty() && !master_key_.empty() && email == email_ && password == password_) {
    master_cipher_ = AesCipher(master_key_);
    code = 0;
  } else {
    code = FullLogin(email, password);
  }
  if (code != 0) return code;
  code = FetchNodes();
  if (code == -15 || code == -9) {
    // The stored session is stale: one password login, then the tree again.
    code = FullLogin(email, password);
    if (code == 0) code = FetchNodes();
  }
  // A tree that could not be fetched is a failed login, not an empty account.
  if (code != 0) return code;
  // After the folder is created the tree is fetched again, because FetchNodes replaces every node
  // and the new folder must appear in it; without a root the parent handle is empty.
  if (FindNode(std::string("/") + kProgramFolder) == nullptr) {
    code = CreateFolder(root_ != nullptr ? root_->handle : std::string(), kProgramFolder);
    if (code == 0) code = FetchNodes();
  }
  return code;
}

int CMegaSupport::FullLogin(const std::string& email, const std::string& password) {
  // The credentials are kept even when this login fails, so a later Login compares against them.
  email_ = email;
  password_ = password;
  // Both the password key and the lowered email are computed on the UTF-16 form; the request sends
  // that lowered email back as UTF-8, escaped for JSON.
  Words pkey = CloudCrypto::PasswordKey(Utf8ToUtf16(password));
  std::u16string lower = CloudCrypto::LowerEmail(Utf8ToUtf16(email));
  std::string hash = CloudCrypto::EmailHash(lower, pkey);
  std::string request = "[{\"a\":\"us\",\"user\":\"" + JsonEscape(Utf16ToUtf8(lower)) +
                        "\",\"uh\":\"" + hash + "\"}]";
  // The login needs no session, and a stale one must not spoil it; a failed
  // login keeps the session id it found.
  std::string previous_session = std::move(session_id_);
  session_id_.clear();
  std::string body;
  int code = ApiRequest(request, body);
  if (code == 0) code = HandleLoginAnswer(body, pkey);
  if (session_id_.empty()) session_id_ = std::move(previous_session);
  // The password key is wiped on every path after its last use.
  OPENSSL_cleanse(pkey.data(), pkey.size() * sizeof(uint32_t));
  if (code != 0) return code;
  // Success also needs a "ug" request to succeed; its failure fails the login.
  return GetUserInfo();
}

int CMegaSupport::HandleLoginAnswer(const std::string& body, const Words& password_key) {
  JsonDocument doc;
  if (!doc.Parse(body)) return kNotJson;
  // The first element of the answer array supplies "k", "privk" and "csid"; a missing member or a
  // wrong shape becomes "" and so kIncompleteLogin.
  const json_value* answer = JsonElement(doc.root(), 0);
  return DecryptLoginAnswer(JsonText(JsonMember(answer, "k")),
                            JsonText(JsonMember(answer, "privk")),
                            JsonText(JsonMember(answer, "csid")), password_key);
}

int CMegaSupport::DecryptLoginAnswer(const std::string& k, const std::string& privk,
                                     const std::string& csid, const Words& password_key) {
  // A master key of other than 4 words fails the same way as an empty member.
  if (k.empty() || privk.empty() || csid.empty()) return kIncompleteLogin;
  Words master = CloudCrypto::DecryptMasterKey(k, password_key);
  if (master.size() != 4) return kIncompleteLogin;
  AesCipher master_cipher(master);
  std::optional<std::string> key_bytes = CloudCrypto::DecryptPrivateKeyBytes(privk, master_cipher);
  RsaPrivateKey rsa;
  bool parsed = key_bytes && rsa.Parse(*key_bytes);
  // The decrypted key bytes are wiped right after parsing, whether it succeeded or not.
  if (key_bytes) OPENSSL_cleanse(key_bytes->data(), key_bytes->size());
  if (!parsed) return kBadPrivateKey;
  // A "csid" that is no MPI below the key's modulus cannot carry a session.
  std::optional<std::string> csid_bytes = Base64UrlDecode(csid);
  std::optional<std::string> plain = csid_bytes ? rsa.Decrypt(*csid_bytes) : std::nullopt;
  if (!plain || plain->empty()) return kIncompleteLogin;
  // The master key, cipher and session id are assigned only here, after every check, so a rejected
  // answer leaves the earlier state untouched.
  master_key_ = master;
  master_cipher_ = std::move(master_cipher);
  session_id_ = CloudCrypto::SessionIdFromPlaintext(*plain);
  OPENSSL_cleanse(plain->data(), plain->size());
  return 0;
}

int CMegaSupport::GetUserInfo() {
  std::string body;
  int code = ApiRequest("[{\"a\":\"ug\"}]", body);
  return code != 0 ? code : HandleUserInfoAnswer(body);
}

int CMegaSupport::HandleUserInfoAnswer(const std::string& body) {
  JsonDocument doc;
  if (!doc.Parse(body)) return kNotJson;
  // A missing "u" leaves the handle empty and still returns 0.
  user_handle_ = JsonText(JsonMember(JsonElement(doc.root(), 0), "u"));
  return 0;
}

void CMegaSupport::ClearSession() {
  session_id_.clear();
  OPENSSL_cleanse(master_key_.data(), master_key_.size() * sizeof(uint32_t));
  master_key_.clear();
  user_handle_.clear();
  email_.clear();
  OPENSSL_cleanse(password_.data(), password_.size());
  password_.clear();
  // A fresh random start below 2^24, as in the constructor.
  sequence_ = RandomWord() & 0x00ffffff;
}

void CMegaSupport::LoadSession(const std::string& path) {
  ProfileDocument doc = ProfileFile::Load(path);
  auto read = [&doc](const char16_t* key) -> std::optional<std::u16string> {
    return doc.Get(u"Settings", key);
  };
  // The sequence changes only when stored; missing protected entries give "" for session and
  // handle, and a missing key gives {0} through SplitWords.
  if (auto seq = read(u"seq")) sequence_ = uint32_t(ParseProfileNumber(Utf16ToUtf8(*seq)));
  auto unprotect = [&](const char16_t* key) {
    auto value = read(key);
    return value ? scrambler_.Unprotect(Utf16ToUtf8(*value)) : std::string();
  };
  session_id_ = unprotect(u"sid");
  master_key_ = SplitWords(unprotect(u"key"));
  user_handle_ = unprotect(u"uh");
  // The email is stored unprotected; the password is scrambled at the UTF-16 level.
  auto email = read(u"1168");
  email_ = email ? Utf16ToUtf8(*email) : std::string();
  // Scrambled units may be lone surrogates: unscramble before leaving UTF-16.
  auto password = read(u"1167");
  password_ = password ? Utf16ToUtf8(scrambler_.Unscramble(*password)) : std::string();
}

bool CMegaSupport::SaveSession(const std::string& path) const {
  // Creates the file when absent, then changes it in one Update pass; false when it cannot be
  // created, else Update's result.
  if (!ProfileFile::Ensure(path)) return false;
  return ProfileFile::Update(path, [this](ProfileDocument& doc) {
    auto set = [&doc](const char16_t* key, const std::string& value) {
      doc.Set(u"Settings", key, Utf8ToUtf16(value));
    };
    set(u"sid", scrambler_.Protect(session_id_));
    set(u"seq", std::to_string(sequence_));
    set(u"key", scrambler_.Protect(JoinWords(master_key_)));
    set(u"uh", scrambler_.Protect(user_handle_));
    set(u"1168", email_);
    // Scrambled and stored as UTF-16 without a UTF-8 round trip, matching LoadSession, which
    // unscrambles before converting.
    doc.Set(u"Settings", u"1167", scrambler_.Scramble(Utf8ToUtf16(password_)));
  });
}

std::string CMegaSupport::NewRequestId() {
  // kChars holds 62 characters plus its terminating NUL, so the modulus picks only letters and
  // digits, ten per id.
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  for (int i = 0; i < 10; ++i) id += kChars[RandomWord() % 62];
  return id;
}

}  // namespace stowline
