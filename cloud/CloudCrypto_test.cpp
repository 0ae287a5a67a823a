// Known-answer tests of the cloud key scheme against values produced by an
// independent client of the service, plus the edge cases of the encodings.
#include "cloud/CloudCrypto.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <sstream>

#include "cloud/AesCipher.h"
#include "cloud/Base64Url.h"
#include "cloud/ChunkCipher.h"
#include "cloud/JsonDocument.h"
#include "cloud/RsaPrivateKey.h"
#include "platform/Utf.h"

namespace stowline {
namespace {

// Loads the JSON fixture from the source tree when built; ok() is false when parsing fails, and
// each test builds its own instance.
class Vectors {
 public:
  Vectors() {
    std::ifstream in(STOWLINE_SOURCE_DIR "/cloud/testdata/cloud-vectors.json");
    std::stringstream text;
    text << in.rdbuf();
    ok_ = doc_.Parse(text.str());
  }
  bool ok() const { return ok_; }
  const json_value* Get(const char* name) const { return JsonMember(doc_.root(), name); }

 private:
  JsonDocument doc_;
  bool ok_ = false;
};

std::string Field(const json_value* v, const char* name) { return JsonText(JsonMember(v, name)); }
// Hex text to big-endian words; "0102030405" becomes [0x01020304, 0x05000000], as in the
// conversion test.
Words HexWords(const std::string& hex) { return BytesToWords(FromHex(hex)); }

// Ciphertexts are compared by SHA-256 digest in hex, so the fixture need not hold whole files.
std::string Sha256Hex(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return ToHex(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

TEST(CloudVectorsTest, PasswordKeysAndEmailHashes) {
  Vectors v;
  ASSERT_TRUE(v.ok()) << "fixture file missing or not JSON";
  const json_value* keys = v.Get("password_keys");
  ASSERT_GT(JsonLength(keys), 0u);
  for (size_t i = 0; i < JsonLength(keys); ++i) {
    const json_value* c = JsonElement(keys, i);
    Words key = CloudCrypto::PasswordKey(Utf8ToUtf16(Field(c, "password")));
    EXPECT_EQ(ToHex(WordsToBytes(key)), Field(c, "key")) << Field(c, "password");
  }
  const json_value* hashes = v.Get("email_hashes");
  ASSERT_GT(JsonLength(hashes), 0u);
  for (size_t i = 0; i < JsonLength(hashes); ++i) {
    const json_value* c = JsonElement(hashes, i);
    // Lower-casing is checked on its own first, since EmailHash expects an address that is already
    // lower case.
    std::u16string lower = CloudCrypto::LowerEmail(Utf8ToUtf16(Field(c, "email")));
    EXPECT_EQ(Utf16ToUtf8(lower), Field(c, "lowercased"));
    Words pkey = CloudCrypto::PasswordKey(Utf8ToUtf16(Field(c, "password")));
    EXPECT_EQ(CloudCrypto::EmailHash(lower, pkey), Field(c, "hash_b64")) << Field(c, "email");
  }
}

// Encrypts the fixture plaintext chunk by chunk on the upload boundaries.
TEST(CloudVectorsTest, FileEncryptionAcrossChunkBoundaries) {
  Vectors v;
  ASSERT_TRUE(v.ok());
  const json_value* cases = v.Get("file_encryption");
  ASSERT_GT(JsonLength(cases), 0u);
  for (size_t i = 0; i < JsonLength(cases); ++i) {
    const json_value* c = JsonElement(cases, i);
    size_t length = size_t(JsonInteger(JsonMember(c, "length")));
    std::string plain(length, '\0');
    // The plaintext is rebuilt from its length: byte b is (7b + 3) mod 251, so it starts 3, 10,
    // 17.
    for (size_t b = 0; b < length; ++b) plain[b] = char((b * 7 + 3) % 251);
    Words key = HexWords(Field(c, "aes_key"));
    Words nonce = HexWords(Field(c, "nonce"));
    ChunkCipher cipher(key, nonce[0], nonce[1]);
    ASSERT_TRUE(cipher.valid());
    std::string cipher_text;
    std::vector<Words> macs;
    // substr clamps the last chunk; with a length of 400 000 the chunks are 131 072 and 262 144
    // bytes, then the remaining 6 784.
    for (size_t pos = 0, index = 0; pos < length; ++index) {
      std::string chunk = plain.substr(pos, ChunkCipher::ChunkSize(index));
      Words mac;
      ASSERT_TRUE(cipher.EncryptChunk(pos, chunk, mac));
      macs.push_back(mac);
      pos += chunk.size();
      cipher_text += chunk;
    }
    SCOPED_TRACE(length);
    EXPECT_EQ(Sha256Hex(cipher_text), Field(c, "ciphertext_sha256"));
    EXPECT_EQ(ToHex(cipher_text.substr(0, 32)), Field(c, "ciphertext_first32"));
    EXPECT_EQ(ToHex(cipher_text.substr(cipher_text.size() - 16)), Field(c, "ciphertext_last16"));
    // Only chunks that hold data are MACed, also when the size ends exactly on
    // a chunk boundary (131 072 bytes).
    Words meta = CloudCrypto::CondenseMacs(macs, AesCipher(key));
    EXPECT_EQ(ToHex(WordsToBytes(meta)), Field(c, "meta_mac"));
    Words six = key;
    six.insert(six.end(), nonce.begin(), nonce.end());
    // The six words are k0..k3 followed by N0, N1, the layout PackFileKey expects.
    Words packed = CloudCrypto::PackFileKey(six, meta);
    EXPECT_EQ(ToHex(WordsToBytes(packed)), Field(c, "packed_node_key"));
    EXPECT_EQ(CloudCrypto::AttributeKey(packed), key);

    // Decryption from any offset, as ranged downloads need it.
    for (size_t start : {size_t(0), size_t(16), size_t(5), length / 2, length - 1}) {
      if (start >= length) continue;
      // Each part is at most 100 000 bytes and is decrypted in one call from its own start.
      std::string part = cipher_text.substr(start, 100000);
      ASSERT_TRUE(cipher.DecryptChunk(start, part));
      EXPECT_EQ(part, plain.substr(start, 100000)) << "from " << start;
    }
  }
}

TEST(CloudVectorsTest, Attributes) {
  Vectors v;
  ASSERT_TRUE(v.ok());
  const json_value* cases = v.Get("attributes");
  ASSERT_GT(JsonLength(cases), 0u);
  for (size_t i = 0; i < JsonLength(cases); ++i) {
    const json_value* c = JsonElement(cases, i);
    Words key = HexWords(Field(c, "attribute_key"));
    // With a key given, encryption uses no randomness (zero IV), so the exact base64 text must
    // match.
    EXPECT_EQ(CloudCrypto::EncryptAttributes(Field(c, "name"), key), Field(c, "encrypted_b64"));
    EXPECT_EQ(CloudCrypto::DecryptAttributes(Field(c, "encrypted_b64"), key), Field(c, "name"));
  }
}

TEST(CloudVectorsTest, LoginAnswerGivesMasterKeyAndSessionId) {
  Vectors v;
  ASSERT_TRUE(v.ok());
  const json_value* login = v.Get("login");
  Words pkey = CloudCrypto::PasswordKey(Utf8ToUtf16(Field(login, "password")));
  EXPECT_EQ(ToHex(WordsToBytes(pkey)), Field(login, "password_key"));
  // The fixture address goes in without LowerEmail, so the test relies on it being lower case
  // already.
  EXPECT_EQ(CloudCrypto::EmailHash(Utf8ToUtf16(Field(login, "email")), pkey),
            Field(login, "email_hash_b64"));
  Words master = CloudCrypto::DecryptMasterKey(Field(login, "k_b64"), pkey);
  EXPECT_EQ(ToHex(WordsToBytes(master)), Field(login, "expected_master_key"));
  auto privk = CloudCrypto::DecryptPrivateKeyBytes(Field(login, "privk_b64"), AesCipher(master));
  ASSERT_TRUE(privk);
  RsaPrivateKey rsa;
  ASSERT_TRUE(rsa.Parse(*privk));
  // The csid is base64url ciphertext for the private key just parsed; its RSA plaintext yields the
  // session id.
  auto csid = Base64UrlDecode(Field(login, "csid_b64"));
  ASSERT_TRUE(csid);
  auto plain = rsa.Decrypt(*csid);
  ASSERT_TRUE(plain);
  EXPECT_EQ(CloudCrypto::SessionIdFromPlaintext(*plain), Field(login, "expected_session_id"));
}

TEST(Base64UrlTest, EncodeDecode) {
  // The bytes 0xFB 0xFF use both URL-safe digits, '-' and '_'.
  EXPECT_EQ(Base64UrlEncode("\xfb\xff"), "-_8");
  EXPECT_EQ(Base64UrlDecode("-_8"), "\xfb\xff");
  // Each case pairs a text with its decoded size or with no result: six digits hold 36 bits, which
  // is four whole bytes; "AAAAA", "A" and "AAAA=" leave 1 modulo 4; "AA*A" and "AA=A" hold a
  // character outside the alphabet.
  struct Case {
    std::string text;
    std::optional<size_t> bytes;
  } cases[] = {{"", 0},     {"AAAA", 3},  {"AAAAAA", 4}, {"AAAAAAA", 5}, {"AAAAA", {}}, {"AA==", 1},
               {"AAA=", 2}, {"AA*A", {}}, {"AAAA=", {}}, {"A", {}},      {"AA=A", {}}};
  for (const Case& c : cases) {
    auto out = Base64UrlDecode(c.text);
    ASSERT_EQ(out.has_value(), c.bytes.has_value()) << c.text;
    if (out) {
      EXPECT_EQ(out->size(), *c.bytes) << c.text;
    }
  }
  // Round trips for 0 to 39 bytes cover all three remainders modulo 3 and show that encoding never
  // pads.
  for (size_t n = 0; n < 40; ++n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += char(i * 37 + n);
    std::string text = Base64UrlEncode(bytes);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(Base64UrlDecode(text), bytes);
  }
}

TEST(WordArrayTest, Conversions) {
  // A short last word is zero-extended, and the second argument of WordsToBytes cuts the output to
  // that many bytes.
  EXPECT_EQ(BytesToWords("\x01\x02\x03\x04\x05"), (Words{0x01020304, 0x05000000}));
  EXPECT_EQ(WordsToBytes({0x01020304}, 2), "\x01\x02");
  EXPECT_EQ(TextToWords(u"abcde"), (Words{0x61626364, 0x65000000}));
  // A character above 255 reaches into the byte before its own.
  EXPECT_EQ(TextToWords(u"b\u0101"), (Words{0x63010000}));
  // 17 units need five words, the last one only partly filled.
  EXPECT_EQ(TextToWords(u"seventeen-chars!!").size(), 5u);
}

TEST(ChunkCipherTest, EmptyAndPartialChunks) {
  ChunkCipher cipher({1, 2, 3, 4}, 0x11111111, 0x22222222);
  std::string empty;
  Words mac;
  ASSERT_TRUE(cipher.EncryptChunk(0, empty, mac));
  // An empty chunk encrypts no block, so its MAC is the IV [N0, N1, N0, N1] itself.
  EXPECT_EQ(mac, (Words{0x11111111, 0x22222222, 0x11111111, 0x22222222}));

  // 17 bytes: one block and a zero-extended partial block, MAC-ed one block
  // at a time by hand.
  std::string plain = "0123456789abcdefZ";
  std::string data = plain;
  ASSERT_TRUE(cipher.EncryptChunk(0, data, mac));
  AesCipher aes({1, 2, 3, 4});
  Words expect = {0x11111111, 0x22222222, 0x11111111, 0x22222222};
  std::string padded = plain + std::string(15, '\0');
  // The 17 bytes pad to two blocks, each XORed into the running value and then encrypted.
  for (size_t b = 0; b < 32; b += 16) {
    Words block = BytesToWords(padded.substr(b, 16));
    for (int i = 0; i < 4; ++i) expect[i] ^= block[i];
    expect = aes.EncryptBlock(expect);
  }
  EXPECT_EQ(mac, expect);
  // Keystream of the second block: counter [N0, N1, 0, 1].
  Words ks = aes.EncryptBlock({0x11111111, 0x22222222, 0, 1});
  // Words are big-endian, so byte 16 takes the top byte of the first keystream word.
  EXPECT_EQ(uint8_t(data[16]), uint8_t('Z' ^ (ks[0] >> 24)));
}

TEST(CloudCryptoTest, AttributeNamesAreJsonAndUtf8) {
  // The names cover JSON quotes, backslash and tab, multi-byte UTF-8, an empty name and one that
  // looks like the stored format itself.
  const std::string names[] = {"plain",
                               "say \"hi\"",
                               "back\\slash",
                               "tab\there",
                               "Zürich Ελληνικά 日本 🙂",
                               "",
                               "MEGA{\"n\":\"x\"}"};
  for (const std::string& name : names) {
    Words key;
    std::string a = CloudCrypto::EncryptAttributes(name, key);
    // An empty key comes back filled with four random words.
    ASSERT_EQ(key.size(), 4u);
    EXPECT_EQ(CloudCrypto::DecryptAttributes(a, key), name) << name;
    // Readable with another key: no.
    EXPECT_FALSE(CloudCrypto::DecryptAttributes(a, {9, 9, 9, 9}).has_value()) << name;
  }
  // Escaped, and UTF-8 bytes as they are.
  Words key = {0, 0, 0, 0};
  std::string a = CloudCrypto::EncryptAttributes("\"é", key);
  std::string raw = *Base64UrlDecode(a);
  ASSERT_TRUE(AesCipher(key).CbcDecrypt(raw));
  // The text is cut at the first zero of the padding; the quote is escaped as backslash-quote and
  // é stays as its two UTF-8 bytes C3 A9.
  EXPECT_EQ(raw.substr(0, raw.find('\0')), "MEGA{\"n\":\"\\\"\xc3\xa9\"}");
  // Attributes written by other clients with \u escapes read as UTF-8.
  std::string foreign = "MEGA{\"n\":\"caf\\u00e9\",\"c\":\"xyz\"}";
  // Zero-padded to 48 bytes, a multiple of 16 as CbcEncrypt requires; the extra member "c" is
  // ignored.
  foreign.resize(48, '\0');
  ASSERT_TRUE(AesCipher(key).CbcEncrypt(foreign));
  EXPECT_EQ(CloudCrypto::DecryptAttributes(Base64UrlEncode(foreign), key), "caf\xc3\xa9");
}

TEST(CloudCryptoTest, NodeKeyEntries) {
  AesCipher master({5, 6, 7, 8});
  Words folder = {1, 2, 3, 4};
  Words file = {1, 2, 3, 4, 5, 6, 7, 8};
  // Entries are built by ECB under the master key, the inverse of what DecryptNodeKey does.
  std::string fk = Base64UrlEncode(WordsToBytes(master.EcbEncrypt(folder)));
  std::string lk = Base64UrlEncode(WordsToBytes(master.EcbEncrypt(file)));
  // The cases cover another user's entry, a handle that only begins with "me", a cut key whose 7
  // bytes are not whole words, a 50-character text, a text outside the alphabet and empty lists.
  struct Case {
    std::string k;
    Words expect;
  } cases[] = {
      {"me:" + fk, folder},
      {"other:" + lk + "/me:" + lk, file},
      {"other:" + fk, {}},
      {"mex:" + fk, {}},
      {"me:" + fk.substr(0, 10), {}},
      {"me:" + std::string(50, 'A'), {}},
      {"me:!!", {}},
      {"", {}},
      {"/", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CloudCrypto::DecryptNodeKey(c.k, "me", master), c.expect) << c.k;
  }
}

// A two-byte big-endian bit count followed by the value bytes: Mpi("\x0b", 4) is 00 04 0B.
std::string Mpi(const std::string& value, int bits) {
  return std::string(1, char(bits >> 8)) + char(bits & 255) + value;
}

TEST(RsaPrivateKeyTest, MalformedKeysAreRefused) {
  // p = 11 and q = 13, so n = 143.
  std::string p = Mpi("\x0b", 4), q = Mpi("\x0d", 4), d = Mpi("\x07", 3), u = Mpi("\x06", 3);
  // The cases show the parse rules: up to 15 trailing bytes are allowed but 16 are not, all four
  // numbers must be whole and non-empty, and primes that are even, one or too large are refused.
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"well formed", p + q + d + u, true},
      {"15 padding bytes", p + q + d + u + std::string(15, 'x'), true},
      {"16 padding bytes", p + q + d + u + std::string(16, 'x'), false},
      {"three numbers", p + q + d, false},
      {"cut in the fourth", p + q + d + u.substr(0, 2), false},
      {"empty number", p + q + Mpi("", 0) + u, false},
      {"even prime", Mpi("\x0c", 4) + q + d + u, false},
      {"prime of one", Mpi("\x01", 1) + q + d + u, false},
      {"huge prime", Mpi(std::string(1025, '\xff'), 8200) + q + d + u, false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    RsaPrivateKey key;
    EXPECT_EQ(key.Parse(c.bytes), c.ok) << c.what;
  }
  // n = 143: a ciphertext at or above the modulus is refused.
  RsaPrivateKey key;
  ASSERT_TRUE(key.Parse(p + q + Mpi("\x67", 7) + u));  // d = 103, e = 7
  EXPECT_EQ(key.Decrypt(Mpi("\x8f", 8)), std::nullopt);
  EXPECT_EQ(key.Decrypt(Mpi("\xff\xff", 16)), std::nullopt);
  // A single byte cannot even hold the two-byte length.
  EXPECT_EQ(key.Decrypt("\x00"), std::nullopt);
  // 5^7 mod 143 = 47; decrypting gives 5 back.
  EXPECT_EQ(key.Decrypt(Mpi("\x2f", 6)), "\x05");
}

}  // namespace
}  // namespace stowline
