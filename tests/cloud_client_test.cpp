// The cloud client end to end against the service emulator: login and
// session reuse, request ids and retries, folders and paths, uploads checked
// by the emulator's own decryption, ranged downloads, cancel, faults and
// hostile answers.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cloud/Base64Url.h"
#include "cloud/InternetError.h"
#include "cloud/JsonDocument.h"
#include "cloud/MegaSupport.h"
#include "config/AppSettings.h"
#include "tests/cloud_emulator/EmulatorProcess.h"

namespace stowline {
namespace {

std::string Quote(const std::string& text) { return "\"" + JsonEscape(text) + "\""; }

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return ToHex(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

class CloudClientTest : public testing::Test {
 protected:
  // The emulator is started once for the suite. Its start error is kept rather than asserted here,
  // so that every test stops in SetUp and shows the same message.
  static void SetUpTestSuite() {
    emulator_ = new EmulatorProcess;
    start_error_ = new std::string(emulator_->Start());
  }
  static void TearDownTestSuite() {
    delete emulator_;
    delete start_error_;
    emulator_ = nullptr;
  }

  void SetUp() override {
    // Every test stops here when the emulator did not start, and prints what Start reported.
    ASSERT_EQ(*start_error_, "");
    static std::atomic<int> counter{0};
    email_ = "Tester" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "@Example.com";
    // The password holds double quotes and non-ASCII letters, so that login runs through JSON
    // escaping and UTF-8 handling.
    password_ = "pass \"word\" ünïcode " + std::to_string(counter);
    std::string created = Control(
        "account", "{\"email\":" + Quote(email_) + ",\"password\":" + Quote(password_) + "}");
    // The control answer must name a user handle; otherwise the whole answer is printed to show
    // why the account was not made.
    ASSERT_NE(created.find("user_handle"), std::string::npos) << created;
    // The folder is named by pid and counter. remove_all clears anything a run with the same pid
    // left behind.
    dir_ = testing::TempDir() + "/cloud_client_" + std::to_string(getpid()) + "_" +
           std::to_string(counter);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The client finds the emulator through the [Cloud] settings.
    AppSettings settings(dir_ + "/");
    // NewClient reads these settings back from the same folder. Tests that change a setting, such
    // as CaFile, must do so before they call NewClient.
    ASSERT_TRUE(settings.Set("Cloud", "ApiUrl", emulator_->api()));
    ASSERT_TRUE(settings.Set("Cloud", "SiteUrl", "https://site.example"));
    ASSERT_TRUE(settings.Set("Cloud", "AppKey", "TestKey1"));
    ASSERT_TRUE(settings.Set("Cloud", "CaFile", emulator_->ca_file()));
    // The emulator's request log starts empty here, so Requests and Count see only what the test
    // itself sends.
    Control("clear_log", "{}");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Each client is built from the settings as they are now. SetSleep swaps real waiting for a
  // record in sleeps_, so retry delays cost no time and can be compared with exact values.
  std::unique_ptr<CMegaSupport> NewClient() {
    AppSettings settings(dir_ + "/");
    auto mega = std::make_unique<CMegaSupport>(CloudSettings::FromAppSettings(settings),
                                               Scrambler::FromSettings(settings));
    mega->SetSleep([this](std::chrono::milliseconds ms) { sleeps_.push_back(long(ms.count())); });
    mega->PrepareConnection();
    return mega;
  }

  static std::string Control(const std::string& what, const std::string& json) {
    return emulator_->Control(what, json);
  }

  // The API requests the emulator saw: (request id, command names).
  std::vector<std::pair<std::string, std::string>> Requests() {
    // The log answer is parsed, and each request becomes its id plus the names of its commands
    // joined together. For example, a batch of "us" alone gives "us". An answer that does not
    // parse gives an empty list.
    JsonDocument doc;
    std::vector<std::pair<std::string, std::string>> out;
    if (!doc.Parse(Control("log", "{}"))) return out;
    const json_value* list = JsonMember(doc.root(), "requests");
    for (size_t i = 0; i < JsonLength(list); ++i) {
      const json_value* r = JsonElement(list, i);
      std::string names;
      const json_value* a = JsonMember(r, "a");
      for (size_t j = 0; j < JsonLength(a); ++j) names += JsonText(JsonElement(a, j));
      out.emplace_back(JsonText(JsonMember(r, "id")), names);
    }
    return out;
  }
  // The whole joined name is compared, so only requests whose one and only command is `command`
  // are counted. A batch of two commands is never counted.
  int Count(const std::string& command) {
    int n = 0;
    for (auto& r : Requests()) n += r.second == command;
    return n;
  }

  // The content is deterministic, and the i / 7919 term keeps it from repeating every 256 bytes.
  // For example, i = 0 gives 0, i = 1 gives 131, and i = 2 gives 262 & 0xff = 6.
  std::string WriteFile(const std::string& name, size_t size) {
    std::string path = dir_ + "/" + name;
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = char((i * 131 + i / 7919) & 0xff);
    std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    return path;
  }

  // Uploads through the whole sequence; the positions of the chunks sent.
  int Upload(CMegaSupport& mega, const std::string& staging, const std::string& remote,
             std::vector<int>* percents = nullptr) {
    // The first nonzero code wins: from opening, from a chunk, or from completion. UploadChunk
    // answers kMoreChunks once per chunk sent and then 0, so an empty file records no percents at
    // all.
    int code = mega.OpenFileForUpload(staging, remote);
    if (code != 0) return code;
    int percent = -1;
    while ((code = mega.UploadChunk(percent)) == CMegaSupport::kMoreChunks) {
      if (percents) percents->push_back(percent);
    }
    if (code != 0) return code;
    // false completes the upload. CancelAndDroppedChunks passes true to abandon one that is only
    // partly sent.
    return mega.CompleteUpload(false);
  }

  static EmulatorProcess* emulator_;
  static std::string* start_error_;
  std::string email_, password_, dir_;
  std::vector<long> sleeps_;
};

// Both stay null until SetUpTestSuite runs. Tests read them only after that.
EmulatorProcess* CloudClientTest::emulator_ = nullptr;
std::string* CloudClientTest::start_error_ = nullptr;

TEST_F(CloudClientTest, FullLoginThenSessionReuseThenOneLoginAfterExpiry) {
  // The session is saved to this file by the first client, and each later client loads it.
  std::string config = dir_ + "/1.slc";
  {
    auto mega = NewClient();
    ASSERT_EQ(mega->Login(email_, password_), 0) << mega->LastErrorText();
    EXPECT_FALSE(mega->SessionId().empty());
    EXPECT_FALSE(mega->UserHandle().empty());
    // The program's folder exists below the root, named in the clear for
    // the service's other clients.
    ASSERT_NE(mega->FindNode("/Stowline"), nullptr);
    EXPECT_NE(Control("folders", "{\"email\":" + Quote(email_) + "}").find("\"Stowline\""),
              std::string::npos);
    // Exactly one "us" request means exactly one password login took place.
    EXPECT_EQ(Count("us"), 1);
    // Consecutive ids, one per request.
    auto requests = Requests();
    for (size_t i = 1; i < requests.size(); ++i)
      EXPECT_EQ(std::stoul(requests[i].first), std::stoul(requests[i - 1].first) + 1);
    // The client is saved inside its block, and the block ends it, so each phase below starts from
    // the file alone.
    ASSERT_TRUE(mega->SaveSession(config));
  }
  Control("clear_log", "{}");
  uint32_t stored_seq;
  {
    auto mega = NewClient();
    mega->LoadSession(config);
    // The sequence number is read right after LoadSession, so it is the stored value. The first
    // request of the reused session must carry that id.
    stored_seq = mega->SequenceNumber();
    ASSERT_EQ(mega->Login(email_, password_), 0) << mega->LastErrorText();
    EXPECT_EQ(Count("us"), 0);  // the stored session served
    auto requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().first, std::to_string(stored_seq));
    EXPECT_NE(mega->FindNode("/Stowline"), nullptr);
  }
  // The service forgets the session: exactly one password login follows.
  Control("expire", "{\"email\":" + Quote(email_) + "}");
  // From here on, only requests made after the expiry are counted.
  Control("clear_log", "{}");
  {
    auto mega = NewClient();
    mega->LoadSession(config);
    ASSERT_EQ(mega->Login(email_, password_), 0) << mega->LastErrorText();
    EXPECT_EQ(Count("us"), 1);
    EXPECT_NE(mega->FindNode("/Stowline"), nullptr);
  }
  // A tree that cannot be fetched fails the login instead of passing for an
  // empty account.
  {
    // A fresh login is stored again, because the session saved earlier has expired. With the new
    // one, the next block needs no password login.
    auto mega = NewClient();
    mega->LoadSession(config);
    ASSERT_EQ(mega->Login(email_, password_), 0);
    ASSERT_TRUE(mega->SaveSession(config));
  }
  {
    auto mega = NewClient();
    mega->LoadSession(config);
    // The session is reused, so the one injected failure lands on the node fetch. Login must
    // return that code instead of succeeding with an empty tree.
    Control("fail", "{\"count\":1,\"code\":-11}");
    EXPECT_EQ(mega->Login(email_, password_), -11);
  }
  // Other credentials than the stored ones: no reuse, and a wrong password
  // is the service's refusal. No secret shows in the error text.
  {
    auto mega = NewClient();
    mega->LoadSession(config);
    // The emulator refuses the wrong password with -9, and the error text must not contain the
    // password that was given.
    EXPECT_EQ(mega->Login(email_, "wrong password"), -9);
    EXPECT_EQ(mega->LastErrorText().find("wrong"), std::string::npos);
  }
}

// The emulator's certificate is trusted only through the CaFile setting.
TEST_F(CloudClientTest, CertificatesAreVerified) {
  // The CaFile setting is emptied before NewClient reads the settings. The request must then fail
  // on the certificate, with no retry sleeps at all.
  AppSettings settings(dir_ + "/");
  ASSERT_TRUE(settings.Set("Cloud", "CaFile", ""));
  auto mega = NewClient();
  std::string body;
  EXPECT_EQ(mega->ApiRequest("[{\"a\":\"ug\"}]", body), InternetError::kSecureFailure);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_FALSE(mega->LastErrorText().empty());
}

TEST_F(CloudClientTest, RequestIdsAndRetries) {
  auto mega = NewClient();
  ASSERT_EQ(mega->Login(email_, password_), 0);
  // The request shape: application key, session, and the three headers.
  {
    JsonDocument log;
    ASSERT_TRUE(log.Parse(Control("log", "{}")));
    // Element 0 is the first request logged since SetUp cleared the log, so these are the headers
    // that login sent.
    const json_value* last = JsonElement(JsonMember(log.root(), "requests"), 0);
    EXPECT_EQ(JsonText(JsonMember(last, "ak")), "TestKey1");
    const json_value* headers = JsonMember(last, "headers");
    EXPECT_EQ(JsonText(JsonMember(headers, "Origin")), "https://site.example");
    EXPECT_EQ(JsonText(JsonMember(headers, "Referer")), "https://site.example/");
    EXPECT_EQ(JsonText(JsonMember(headers, "Content-Type")), "text/plain;charset=UTF-8");
    EXPECT_EQ(JsonText(JsonMember(headers, "User-Agent")),
              "Opera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 Version/12.12");
    EXPECT_EQ(JsonText(JsonMember(headers, "Accept")),
              "text/html, application/xml;q=0.9, application/xhtml+xml, */*;q=0.1");
  }
  Control("clear_log", "{}");
  // The next two requests fail with -3. The third attempt succeeds, after sleeps of 1024 and then
  // 2048.
  Control("fail", "{\"count\":2,\"code\":-3}");
  uint32_t id = mega->SequenceNumber();
  std::string body;
  EXPECT_EQ(mega->ApiRequest("[{\"a\":\"ug\"}]", body), 0);
  EXPECT_EQ(sleeps_, (std::vector<long>{1024, 2048}));
  EXPECT_EQ(mega->ApiRequest("[{\"a\":\"ug\"}]", body), 0);
  auto requests = Requests();
  // There are four logged requests: three attempts by the first call, all with the same id, then
  // the second call with the id one higher.
  ASSERT_EQ(requests.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(requests[i].first, std::to_string(id));
  EXPECT_EQ(requests[3].first, std::to_string(id + 1));

  // -3 on every attempt: six attempts, then -3.
  sleeps_.clear();
  // All six attempts fail with -3. The client gives up with -3 after six sleeps, before the
  // emulator runs out of failures.
  Control("fail", "{\"count\":6,\"code\":-3}");
  EXPECT_EQ(mega->ApiRequest("[{\"a\":\"ug\"}]", body), -3);
  EXPECT_EQ(sleeps_.size(), 6u);
  // Other service errors are not retried.
  sleeps_.clear();
  Control("fail", "{\"count\":1,\"code\":-11}");
  EXPECT_EQ(mega->ApiRequest("[{\"a\":\"ug\"}]", body), -11);
  EXPECT_TRUE(sleeps_.empty());

  // A slow answer times out and the retry, with the same id, succeeds.
  mega->SetTimeouts(5, 1);
  mega->PrepareConnection();
  Control("clear_log", "{}");
  // Only the next answer is held back, by 20000 ms. The retry is expected after one sleep of 1024,
  // just like the first retry after -3.
  Control("delay", "{\"count\":1,\"ms\":20000}");
  sleeps_.clear();
  EXPECT_EQ(mega->ApiRequest("[{\"a\":\"ug\"}]", body), 0) << mega->LastErrorText();
  EXPECT_EQ(sleeps_, (std::vector<long>{1024}));
}

TEST_F(CloudClientTest, FoldersPathsAndNames) {
  auto mega = NewClient();
  ASSERT_EQ(mega->Login(email_, password_), 0);
  // The root can be reached as "/" or as "". A leading slash or a trailing slash is optional, and
  // names compare case-sensitively.
  std::string root = mega->FindFolderHandle("/");
  EXPECT_FALSE(root.empty());
  EXPECT_EQ(mega->FindFolderHandle(""), root);
  std::string program = mega->FindFolderHandle("/Stowline/");
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(mega->FindFolderHandle("Stowline"), program);
  EXPECT_EQ(mega->FindFolderHandle("stowline"), "");  // case matters

  // These names put quotes, a backslash, accented letters, CJK characters and an emoji through the
  // folder-name escaping.
  const std::string names[] = {"plain", "with \"quotes\" and \\", "Zürich 日本 🙂"};
  for (const std::string& name : names) {
    ASSERT_EQ(mega->CreateFolder(program, name), 0) << name;
    std::string handle = mega->FindFolderHandle("/Stowline/" + name);
    EXPECT_FALSE(handle.empty()) << name;
    ASSERT_EQ(mega->CreateFolder(handle, "sub"), 0);
    EXPECT_FALSE(mega->FindFolderHandle("/Stowline/" + name + "/sub/").empty());
  }
  // The emulator reads every name back as UTF-8 JSON, as other clients do.
  std::string folders = Control("folders", "{\"email\":" + Quote(email_) + "}");
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(folders));
  std::vector<std::string> seen;
  const json_value* nodes = JsonMember(doc.root(), "nodes");
  for (size_t i = 0; i < JsonLength(nodes); ++i)
    seen.push_back(JsonText(JsonMember(JsonElement(nodes, i), "name")));
  for (const std::string& name : names)
    EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;

  // Folders made by another client, with escaped or raw UTF-8 names, are
  // found by path after a fetch.
  Control("make_folder", "{\"email\":" + Quote(email_) + ",\"parent\":" + Quote(program) +
                             ",\"name\":\"Ελληνικά\",\"ascii\":true}");
  // The first folder's name came through as escaped ASCII JSON. This one is sent as raw UTF-8, and
  // its JSON escapes decode to Čeština "x".
  Control("make_folder", "{\"email\":" + Quote(email_) + ",\"parent\":" + Quote(program) +
                             ",\"name\":\"Čeština \\\"x\\\"\",\"ascii\":false}");
  // Folders made outside the client are unknown to it until the nodes are fetched again.
  ASSERT_EQ(mega->FetchNodes(), 0);
  EXPECT_FALSE(mega->FindFolderHandle("/Stowline/Ελληνικά").empty());
  EXPECT_FALSE(mega->FindFolderHandle("/Stowline/Čeština \"x\"").empty());
  EXPECT_FALSE(mega->FindFolderHandle("/Stowline/Zürich 日本 🙂/sub").empty());

  // Listing: the files of a folder in answer order, no subfolders.
  std::string a = WriteFile("a.bin", 10), b = WriteFile("b.bin", 20);
  ASSERT_EQ(Upload(*mega, a, "/Stowline/plain/first"), 0);
  ASSERT_EQ(Upload(*mega, b, "/Stowline/plain/second"), 0);
  // The nodes are fetched again before listing, so that both uploads show up in the tree.
  ASSERT_EQ(mega->FetchNodes(), 0);
  ASSERT_TRUE(mega->FindFirstNode("/Stowline/plain"));
  std::vector<std::pair<std::string, uint64_t>> listed;
  bool more = true;
  // FindNextNode reports whether more entries follow. The entry it returns together with false is
  // still kept. With two files, the first call gives "first" and true, and the second gives
  // "second" and false.
  while (more) {
    bool is_file = false;
    std::string name;
    uint64_t size = 0;
    more = mega->FindNextNode(is_file, name, size);
    EXPECT_TRUE(is_file);
    listed.emplace_back(name, size);
  }
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, uint64_t>>{{"first", 10}, {"second", 20}}));
  // This folder holds only its "sub" folder. With no files, FindFirstNode gives false.
  EXPECT_FALSE(mega->FindFirstNode("/Stowline/with \"quotes\" and \\"));  // only a subfolder
  EXPECT_FALSE(mega->FindFirstNode("/nowhere"));

  // Delete: by path; a missing path is 2307.
  EXPECT_EQ(mega->DeleteNode("/Stowline/plain/first"), 0);
  EXPECT_EQ(mega->DeleteNode("/Stowline/plain/nothing"), CMegaSupport::kNoNodeAtPath);
  ASSERT_EQ(mega->FetchNodes(), 0);
  EXPECT_EQ(mega->FindNode("/Stowline/plain/first"), nullptr);
  EXPECT_NE(mega->FindNode("/Stowline/plain/second"), nullptr);
}

TEST_F(CloudClientTest, UploadsCheckedByTheEmulatorAndRangedDownloads) {
  auto mega = NewClient();
  ASSERT_EQ(mega->Login(email_, password_), 0);
  struct Case {
    // chunks is the number of kMoreChunks steps. 131072 bytes take one step and 131073 take two,
    // so the first chunk is 131072 bytes long. 7000000 bytes in 11 steps means later chunks are
    // larger than the first, since 131072-byte chunks would need 54 steps.
    size_t size;
    size_t chunks;
  } cases[] = {{0, 0}, {1000, 1}, {131072, 1}, {131073, 2}, {7000000, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Names are JSON strings in UTF-8 for the service's other clients.
    std::string name = "file \"" + std::to_string(c.size) + "\" ü.zip";
    std::string staging = WriteFile("staging" + std::to_string(c.size), c.size);
    std::vector<int> percents;
    // The folder "uploads" is made by the first upload into it.
    ASSERT_EQ(Upload(*mega, staging, "/Stowline/uploads/" + name, &percents), 0)
        << mega->LastErrorText();
    EXPECT_EQ(percents.size(), c.chunks);
    if (!percents.empty()) EXPECT_EQ(percents.back(), 100);
    // The node can be found right after completion, without a fresh fetch.
    fileNode* node = mega->FindNode("/Stowline/uploads/" + name);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->size, c.size);

    // The oracle decrypts the stored upload with the emulator's own code. It reports the name,
    // whether the MAC matched, the size and the SHA-256 of the plaintext.
    std::string verdict = Control(
        "oracle", "{\"email\":" + Quote(email_) + ",\"handle\":" + Quote(node->handle) + "}");
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(verdict)) << verdict.substr(0, 200);
    EXPECT_EQ(JsonText(JsonMember(doc.root(), "name")), name);
    EXPECT_EQ(doc.root() ? JsonMember(doc.root(), "mac_ok")->type : json_none, json_boolean);
    EXPECT_TRUE(JsonMember(doc.root(), "mac_ok")->u.boolean);
    std::ifstream in(staging, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(JsonUnsigned(JsonMember(doc.root(), "size")), c.size);
    EXPECT_EQ(JsonText(JsonMember(doc.root(), "sha256")), Sha256Hex(content));

    // An empty file has no window worth reading.
    if (c.size == 0) continue;
    fileNode* reading = mega->OpenForDownload("/Stowline/uploads/" + name);
    ASSERT_NE(reading, nullptr);
    // Windows at the start, across the first chunk boundary, unaligned, at
    // the end, and past the end.
    struct Window {
      // For the 1000-byte file the windows are 0+16, then 131056+48, which lies past the end and
      // so is empty. Then come 5+100, and 500+70000, which is clipped to 500 bytes. Then 992+4096,
      // which gives 8 bytes, and finally 1000+100, which is empty.
      uint64_t start;
      size_t length;
    } windows[] = {{0, 16},
                   {131072 - 16, 48},
                   {5, 100},
                   {c.size / 2, 70000},
                   {(c.size - 1) / 16 * 16, 4096},
                   {c.size, 100}};
    for (const Window& w : windows) {
      std::string buffer(w.length, '\0');
      ASSERT_EQ(mega->DownloadFile(reading, w.start, buffer), 0);
      // substr clips the length at the end of the content. A start at or past the size expects
      // nothing, and DownloadFile must shrink the buffer to the bytes it got.
      std::string expect = w.start < c.size ? content.substr(size_t(w.start), w.length) : "";
      EXPECT_EQ(buffer.size(), expect.size()) << w.start;
      EXPECT_TRUE(buffer == expect) << "window at " << w.start;
    }
  }
  // A window at the end of a file of 1000 bytes, from 992: bytes 992 to 999.
  fileNode* small = mega->OpenForDownload("/Stowline/uploads/file \"1000\" ü.zip");
  ASSERT_NE(small, nullptr);
  std::string buffer(4096, '\0');
  ASSERT_EQ(mega->DownloadFile(small, 992, buffer), 0);
  // The window holds 1000 - 992 = 8 bytes, though 4096 were asked for.
  EXPECT_EQ(buffer.size(), 8u);
  // A null node gives kNoConnection without any request.
  EXPECT_EQ(mega->DownloadFile(nullptr, 0, buffer), CMegaSupport::kNoConnection);
  // The storage server's refusal is no file content: the window comes back empty.
  ASSERT_EQ(mega->DeleteNode("/Stowline/uploads/file \"1000\" ü.zip"), 0);
  // The node is still held after its deletion. The download then succeeds with an empty buffer
  // rather than with the server's refusal as content.
  buffer.assign(64, '\0');
  EXPECT_EQ(mega->DownloadFile(small, 0, buffer), 0);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(mega->OpenForDownload("/Stowline/uploads/missing"), nullptr);
}

TEST_F(CloudClientTest, CancelAndDroppedChunks) {
  auto mega = NewClient();
  ASSERT_EQ(mega->Login(email_, password_), 0);
  std::string staging = WriteFile("big", 600000);
  int percent = 0;
  ASSERT_EQ(mega->OpenFileForUpload(staging, "/Stowline/cancelled"), 0);
  EXPECT_EQ(mega->UploadChunk(percent), CMegaSupport::kMoreChunks);
  // 131072 * 100 / 600000 is 21.85, which is expected as 22, so the percent is rounded to the
  // nearest whole number and not cut down.
  EXPECT_EQ(percent, 22);  // 131072 of 600000
  // true abandons the upload after its first chunk. The emulator must then have no pending upload
  // left.
  EXPECT_EQ(mega->CompleteUpload(true), 0);
  EXPECT_NE(Control("uploads", "{}").find("\"pending\": 0"), std::string::npos);

  // Two dropped chunks are retried on the same connection's next attempts.
  Control("drop_chunks", "{\"count\":2}");
  // The first two chunk posts are dropped. The client retries on the same connection, after sleeps
  // of 1024 and then 2048, the same delays as for API retries.
  sleeps_.clear();
  ASSERT_EQ(Upload(*mega, staging, "/Stowline/after drops"), 0) << mega->LastErrorText();
  EXPECT_EQ(sleeps_, (std::vector<long>{1024, 2048}));
  fileNode* node = mega->FindNode("/Stowline/after drops");
  ASSERT_NE(node, nullptr);
  EXPECT_NE(
      Control("oracle", "{\"email\":" + Quote(email_) + ",\"handle\":" + Quote(node->handle) + "}")
          .find("\"mac_ok\": true"),
      std::string::npos);

  // A chunk dropped on every attempt is reported with its Internet error.
  Control("drop_chunks", "{\"count\":6}");
  // Every attempt at the first chunk is dropped. UploadChunk returns one of the connection errors,
  // and the error text must not contain the session id.
  ASSERT_EQ(mega->OpenFileForUpload(staging, "/Stowline/dropped"), 0);
  int code = mega->UploadChunk(percent);
  EXPECT_TRUE(code == InternetError::kConnectionAborted ||
              code == InternetError::kConnectionReset ||
              code == InternetError::kInvalidServerResponse)
      << code;
  EXPECT_FALSE(mega->LastErrorText().empty());
  EXPECT_EQ(mega->LastErrorText().find(mega->SessionId()), std::string::npos);
  // Cancelling after the failure still returns 0.
  EXPECT_EQ(mega->CompleteUpload(true), 0);
}

TEST_F(CloudClientTest, StorageRefusesChunksOffTheBoundaries) {
  auto mega = NewClient();
  ASSERT_EQ(mega->Login(email_, password_), 0);
  std::string body;
  // The "u" command declares an upload of 300000 bytes, and its answer holds the storage URL in
  // "p".
  ASSERT_EQ(
      mega->ApiRequest("[{\"a\":\"u\",\"ssl\":\"0\",\"ms\":0,\"s\":300000,\"r\":0,\"e\":0}]", body),
      0);
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(body));
  std::string url = JsonText(JsonMember(JsonElement(doc.root(), 0), "p"));
  std::string base = url.substr(0, url.find('/', url.find("://") + 3));
  std::string path = url.substr(base.size());
  CloudConnection storage(base, ConnectionOptions{});
  struct Case {
    uint64_t position;
    size_t length;
    int code;
  } cases[] = {{16, 1000, -7}, {0, 1000, -7}, {131072, 1000, -7}, {400000, 10, -7}, {0, 131072, 0}};
  for (const Case& c : cases) {
    std::string answer(32, '\0');
    EXPECT_EQ(mega->ExecutePost(&storage, std::string(c.length, 'x'),
                                path + "/" + std::to_string(c.position), answer, true),
              c.code)
        << c.position;
  }
}

// The storage server answers the completing chunk with raw token bytes; the
// completion command carries them base64url-encoded, and only that form is
// accepted. A short answer that reads as a negative number is an error code.
TEST_F(CloudClientTest, CompletionTokenBytesAreSentBase64UrlEncoded) {
  auto mega = NewClient();
  ASSERT_EQ(mega->Login(email_, password_), 0);
  std::string binary(36, '\0');
  // Byte 0 stays NUL, and every other byte has its high bit set. For example, i = 1 gives 0x80 +
  // 37 = 0xA5, so the token is not valid text.
  for (size_t i = 1; i < binary.size(); ++i) binary[i] = char(0x80 + i * 37 % 128);
  struct Case {
    std::string bytes;
    int code;
  } cases[] = {{binary, 0}, {"-3" + std::string(34, '\x90'), 0}, {std::string(1, '\0'), 0},
               {"-4", -4}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToHex(c.bytes));
    // The emulator answers the completing chunk of the next upload with these bytes.
    Control("tokens", "{\"hex\":[" + Quote(ToHex(c.bytes)) + "]}");
    std::string remote = "/Stowline/token" + std::to_string(++n);
    // The staging file is written again under the same name for each case. 200000 bytes take two
    // chunks.
    ASSERT_EQ(Upload(*mega, WriteFile("token", 200000), remote), c.code) << mega->LastErrorText();
    if (c.code != 0) continue;
    EXPECT_EQ(mega->CompletionToken(), Base64UrlEncode(c.bytes));
    fileNode* node = mega->FindNode(remote);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->size, 200000u);
    EXPECT_NE(Control("oracle", "{\"email\":" + Quote(email_) + ",\"handle\":" +
                                    Quote(node->handle) + "}")
                  .find("\"mac_ok\": true"),
              std::string::npos);
  }
}

TEST_F(CloudClientTest, CompletionRefusesTheTokenAsAnswered) {
  auto mega = NewClient();
  ASSERT_EQ(mega->Login(email_, password_), 0);
  std::string body;
  // The declared size is 1000, so the single chunk at 0 is the whole file. The storage answer to
  // it is the completion token.
  ASSERT_EQ(
      mega->ApiRequest("[{\"a\":\"u\",\"ssl\":\"0\",\"ms\":0,\"s\":1000,\"r\":0,\"e\":0}]", body), 0);
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(body));
  std::string url = JsonText(JsonMember(JsonElement(doc.root(), 0), "p"));
  std::string base = url.substr(0, url.find('/', url.find("://") + 3));
  CloudConnection storage(base, ConnectionOptions{});
  // The token is printable, so sending it unencoded would still make valid JSON. Only the encoding
  // can be what the emulator refuses.
  const std::string token = "printable-token-0123456789-abcdefgh";
  Control("tokens", "{\"hex\":[" + Quote(ToHex(token)) + "]}");
  std::string answer(32, '\0');
  ASSERT_EQ(mega->ExecutePost(&storage, std::string(1000, 'x'), url.substr(base.size()) + "/0",
                              answer, true),
            0);
  ASSERT_EQ(answer, token);
  std::string parent = mega->FindFolderHandle("/Stowline");
  // This sends the completion command directly, with the handle given, to compare the raw and the
  // encoded token.
  auto complete = [&](const std::string& h) {
    return mega->ApiRequest("[{\"a\":\"p\",\"t\":" + Quote(parent) + ",\"n\":[{\"h\":" + Quote(h) +
                                ",\"t\":0,\"a\":\"x\",\"k\":\"y\"}]}]",
                            body);
  };
  // The raw token is refused with -9. The base64url form is accepted, and the answer carries the
  // new node under "f".
  EXPECT_EQ(complete(token), -9);
  EXPECT_EQ(complete(Base64UrlEncode(token)), 0);
  EXPECT_NE(body.find("\"f\""), std::string::npos) << body;
}

// Started with a work folder that does not exist yet, the emulator makes it
// and serves; with a lifetime of one second it then ends by itself.
TEST(CloudEmulatorTest, CreatesItsWorkFolder) {
  // The work folder is two levels below a fresh scratch folder and its name holds a space, so the
  // emulator must create the whole path. timeout bounds the run to 120 seconds.
  char scratch[] = "/tmp/stowline-emulator-workdir-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string workdir = std::string(scratch) + "/not/there yet";
  const std::string out = std::string(scratch) + "/out";
  int status = std::system(("timeout 120 /usr/bin/python3 " STOWLINE_SOURCE_DIR
                            "/tests/cloud_emulator/emulator.py --workdir '" + workdir +
                            "' --lifetime 1 >'" + out + "' 2>&1")
                               .c_str());
  std::ifstream in(out);
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << output;
  // The emulator announces its API address on its output. It must also have written its
  // certificate into the new folder.
  EXPECT_NE(output.find("\"api\": \"https://127.0.0.1:"), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::exists(workdir + "/cert.pem"));
  std::filesystem::remove_all(scratch);
}

// Handles come from the service: they are escaped in requests like any text.
TEST_F(CloudClientTest, HandlesAreEscapedInRequests) {
  auto mega = NewClient();
  ASSERT_EQ(mega->Login(email_, password_), 0);
  std::string program = mega->FindFolderHandle("/Stowline");
  // The handle in the JSON body decodes to ab","x. A request that does not escape it would break
  // the JSON of the command.
  Control("make_folder", "{\"email\":" + Quote(email_) + ",\"parent\":" + Quote(program) +
                             ",\"name\":\"odd\",\"handle\":\"ab\\\",\\\"x\"}");
  ASSERT_EQ(mega->FetchNodes(), 0);
  ASSERT_EQ(mega->FindFolderHandle("/Stowline/odd"), "ab\",\"x");
  // The odd handle is the parent here, so the folder is made only if the handle is escaped in the
  // request.
  EXPECT_EQ(mega->CreateFolder("ab\",\"x", "inner"), 0);
  EXPECT_EQ(mega->DeleteNode("/Stowline/odd"), 0);
}

TEST_F(CloudClientTest, HostileAnswersGiveCodes) {
  auto mega = NewClient();
  ASSERT_EQ(mega->Login(email_, password_), 0);
  struct Case {
    const char* what;
    std::string body;
    int code;
    size_t nodes;
  } cases[] = {
      {"not JSON", "<html>busy</html>", CMegaSupport::kNotJson, 0},
      {"truncated", "[{\"f\":[{\"h\":\"ab", CMegaSupport::kNotJson, 0},
      {"f of the wrong type", "[{\"f\":\"nodes\"}]", 0, 0},
      {"answer not an array", "{\"f\":[]}", 0, 0},
      {"wrong member types", "[{\"f\":[{\"h\":7,\"t\":\"1\",\"s\":-5,\"ts\":1e308,\"p\":[]}]}]", 0,
       1},
      {"deep nesting", std::string(100000, '['), CMegaSupport::kNotJson, 0},
      {"self parent and cycle",
       "[{\"f\":[{\"h\":\"A\",\"p\":\"A\",\"t\":1},{\"h\":\"B\",\"p\":\"C\",\"t\":1},"
       "{\"h\":\"C\",\"p\":\"B\",\"t\":1},{\"h\":\"A\",\"p\":\"C\",\"t\":1}]}]",
       0, 4},
  };
  for (const Case& c : cases) {
    Control("raw", "{\"body\":" + Quote(c.body) + "}");
    EXPECT_EQ(mega->FetchNodes(), c.code) << c.what;
    EXPECT_EQ(mega->Nodes().size(), c.nodes) << c.what;
    EXPECT_EQ(mega->FindFolderHandle("/A/B"), "") << c.what;
    EXPECT_EQ(mega->FindNode("/Stowline/x"), nullptr) << c.what;
  }
  // An answer beyond the size bound is refused, not buffered.
  Control("raw", "{\"body\":\"          \",\"repeat\":" +
                     std::to_string(CMegaSupport::kMaxApiAnswer / 10 + 1) + "}");
  // repeat is one more than kMaxApiAnswer / 10 copies of a 10-byte body, so the answer passes the
  // bound by at most 10 bytes. A bound of 1000 would give 101 copies, 1010 bytes.
  EXPECT_EQ(mega->FetchNodes(), InternetError::kInternal);
  EXPECT_FALSE(mega->LastErrorText().empty());

  // Login answers that cannot give a session.
  struct LoginCase {
    const char* what;
    std::string body;
    int code;
  } logins[] = {
      {"not JSON", "[{\"k\":", CMegaSupport::kNotJson},
      {"no csid", "[{\"k\":\"AAAAAAAAAAAAAAAAAAAAAA\",\"privk\":\"AAAA\"}]",
       CMegaSupport::kIncompleteLogin},
      {"empty k", "[{\"k\":\"\",\"privk\":\"AAAA\",\"csid\":\"AAAA\"}]",
       CMegaSupport::kIncompleteLogin},
      {"garbage privk",
       "[{\"k\":\"AAAAAAAAAAAAAAAAAAAAAA\",\"privk\":\"AAAAAAAAAAAAAAAAAAAAAA\",\"csid\":\"AAAA\"}"
       "]",
       CMegaSupport::kBadPrivateKey},
      {"numbers for texts", "[{\"k\":1,\"privk\":2,\"csid\":3}]", CMegaSupport::kIncompleteLogin},
  };
  // The session id is taken before each case. A login answer that cannot give a session must leave
  // the earlier session in place.
  for (const LoginCase& c : logins) {
    std::string sid = mega->SessionId();
    Control("raw", "{\"body\":" + Quote(c.body) + "}");
    EXPECT_EQ(mega->FullLogin(email_, password_), c.code) << c.what;
    EXPECT_EQ(mega->SessionId(), sid) << c.what;
  }
}

}  // namespace
}  // namespace stowline
