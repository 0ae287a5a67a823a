// Pieces of the client that need no service: answer classification, request
// ids, the retry rule against an unreachable address, session storage.
#include "cloud/MegaSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cloud/InternetError.h"
#include "cloud/JsonDocument.h"
#include "platform/ProfileFile.h"

namespace stowline {
namespace {

// Bare and bracketed negative numbers come back as codes, and the table fixes the bounds.
// "[-123456]" and "-9" count, but "[-1234567]" and "-12345" do not. Positive numbers, "[0]",
// empty, spaced or non-numeric bodies and JSON objects all give 0.
TEST(MegaSupportTest, ClassifyBody) {
  struct Case {
    std::string body;
    int code;
  } cases[] = {
      {"[-15]", -15},     {"-3", -3},  {"[0]", 0}, {"[-1234567]", 0}, {"[-123456]", -123456},
      {"-12345", 0},      {"", 0},     {"-", 0},   {"-9", -9},        {"[-9]", -9},
      {"[{\"a\":1}]", 0}, {"[-x]", 0}, {"[1]", 0}, {"- 3", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CMegaSupport::ClassifyBody(c.body), c.code) << c.body;
}

TEST(InternetErrorTest, DescribeGivesWordsForEveryNumberAFailureCanCarry) {
  struct Case {
    int number;
    const char* words;
  } named[] = {
      {12002, "The connection timed out"},
      {12007, "The server name could not be resolved"},
      {12014, "Wrong user name or password"},
      {12029, "The connection was refused"},
  };
  // These four numbers are checked against their exact words.
  for (const Case& c : named) EXPECT_STREQ(InternetError::Describe(c.number), c.words) << c.number;

  // Every number a failed transfer can become, and every answer of the
  // service, has words of its own rather than the fall-back text.
  const std::string generic = InternetError::Describe(12999);
  const std::string unknown = InternetError::Describe(0);
  // The reference texts come from Describe(12999) and Describe(0) rather than being written out.
  // The first loop covers every CURLcode strictly between CURLE_OK and CURL_LAST, and the second
  // covers -19 through -1.
  for (int code = CURLE_OK + 1; code < CURL_LAST; ++code) {
    int number = InternetError::FromCurl(static_cast<CURLcode>(code));
    EXPECT_NE(InternetError::Describe(number), generic) << number;
  }
  for (int number = -19; number <= -1; ++number)
    EXPECT_NE(InternetError::Describe(number), unknown) << number;
}

TEST(MegaSupportTest, RequestIds) {
  for (int i = 0; i < 50; ++i) {
    // Fifty ids are drawn, and each must be exactly ten ASCII letters or digits.
    std::string id = CMegaSupport::NewRequestId();
    ASSERT_EQ(id.size(), 10u);
    for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
  }
  // Two successive ids must differ.
  EXPECT_NE(CMegaSupport::NewRequestId(), CMegaSupport::NewRequestId());
}

TEST(MegaSupportTest, JsonEscapeAndNumbers) {
  EXPECT_EQ(JsonEscape("a\"b\\c\n\x01Ω"), "a\\\"b\\\\c\\u000a\\u0001Ω");
  struct Case {
    const char* json;
    int64_t value;
  } cases[] = {{"1e300", INT64_MAX}, {"-1e300", INT64_MIN}, {"12.9", 12},
               {"\"7\"", 0},         {"null", 0},           {"-3", -3}};
  // JsonInteger clamps out-of-range numbers to the int64_t limits, truncates fractions toward
  // zero, and gives 0 for a string or null.
  for (const Case& c : cases) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(c.json)) << c.json;
    EXPECT_EQ(JsonInteger(doc.root()), c.value) << c.json;
  }
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("-5"));
  // JsonUnsigned gives 0 for a negative number instead of wrapping it.
  EXPECT_EQ(JsonUnsigned(doc.root()), 0u);
  // One document is reused. Empty text, an unclosed array or object, trailing text and a lone 0xff
  // byte must all fail to parse.
  for (const char* bad : {"", "[", "{\"a\":", "[1,]x", "\xff"}) EXPECT_FALSE(doc.Parse(bad)) << bad;
}

TEST(MegaSupportTest, NoConnectionAndRefusedAddresses) {
  // With an ftp address, PrepareConnection leaves an error text, and ApiRequest then returns
  // kNoConnection.
  CMegaSupport mega({"ftp://example.invalid/", "https://site.example", "AppKey01", ""},
                    Scrambler::Default());
  mega.PrepareConnection();
  EXPECT_FALSE(mega.LastErrorText().empty());
  std::string body;
  EXPECT_EQ(mega.ApiRequest("[{\"a\":\"ug\"}]", body), CMegaSupport::kNoConnection);
}

// A closed loopback port: every attempt is refused, six attempts with waits
// doubling from 1024 ms, and the last code comes back.
TEST(MegaSupportTest, RetriesRefusedConnections) {
  CMegaSupport mega({"http://127.0.0.1:9/", "https://site.example", "AppKey01", ""},
                    Scrambler::Default());
  std::vector<long> waits;
  // The injected sleep records each wait instead of sleeping, so the test runs fast and can
  // compare the backoff exactly.
  mega.SetSleep([&](std::chrono::milliseconds ms) { waits.push_back(long(ms.count())); });
  mega.PrepareConnection();
  uint32_t seq = mega.SequenceNumber();
  std::string body;
  EXPECT_EQ(mega.ApiRequest("[{\"a\":\"ug\"}]", body), InternetError::kCannotConnect);
  EXPECT_EQ(waits, (std::vector<long>{1024, 2048, 4096, 8192, 16384, 32768}));
  // The sequence number rises by one for the request, not once per attempt.
  EXPECT_EQ(mega.SequenceNumber(), seq + 1);
  EXPECT_FALSE(mega.LastErrorText().empty());
  EXPECT_EQ(mega.LastErrorText().find('\t'), std::string::npos);  // the last attempt's text only
}

TEST(MegaSupportTest, SessionRoundTrip) {
  // The process id in the directory name keeps parallel test runs apart.
  std::string dir = testing::TempDir() + "/mega_session_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string path = dir + "/1.slc";
  CMegaSupport empty({}, Scrambler::Default());
  // Nothing stored: one word 0, empty texts; a new file is created on save.
  empty.LoadSession(path);
  EXPECT_EQ(empty.MasterKey(), (Words{0}));
  ASSERT_TRUE(empty.SaveSession(path));
  EXPECT_TRUE(std::filesystem::exists(path));

  // The sequence number and one key word are 4294967295, the largest uint32_t, so a load that
  // narrowed or overflowed them would show.
  ASSERT_TRUE(ProfileFile::Write(path, "Settings", "seq", "4294967295"));
  Scrambler scrambler = Scrambler::Default();
  // key and sid are written protected by the same Scrambler the client is given, since LoadSession
  // reads them that way.
  ASSERT_TRUE(ProfileFile::Write(path, "Settings", "key", scrambler.Protect("1,2,4294967295,7")));
  ASSERT_TRUE(ProfileFile::Write(path, "Settings", "sid", scrambler.Protect("SESSION-id_1")));
  CMegaSupport a({}, Scrambler::Default());
  a.LoadSession(path);
  EXPECT_EQ(a.MasterKey(), (Words{1, 2, 4294967295u, 7}));
  EXPECT_EQ(a.SessionId(), "SESSION-id_1");
  EXPECT_EQ(a.SequenceNumber(), 4294967295u);
  ASSERT_TRUE(a.SaveSession(path));
  // Stored values are protected, never in the clear.
  auto sid = ProfileFile::Read(path, "Settings", "sid");
  ASSERT_TRUE(sid);
  EXPECT_EQ(sid->find("SESSION"), std::string::npos);
  // A fresh client loading what the first one saved must see the same values, so save and load
  // undo each other.
  CMegaSupport b({}, Scrambler::Default());
  b.LoadSession(path);
  EXPECT_EQ(b.MasterKey(), a.MasterKey());
  EXPECT_EQ(b.SessionId(), a.SessionId());
  EXPECT_EQ(b.SequenceNumber(), 4294967295u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace stowline
