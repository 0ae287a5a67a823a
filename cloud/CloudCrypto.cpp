/*
 * Implements the service's key scheme with AesCipher over big-endian words. The password key and
 * the e-mail hash come from repeated single-block encryptions. The master key from the login
 * answer unwraps the private key and the node keys. A node key yields the attribute key that
 * CBC-encrypts a JSON name. Chunk MACs condense into a meta-MAC that PackFileKey folds into an
 * 8-word file key.
 */
#include "cloud/CloudCrypto.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

#include "cloud/Base64Url.h"
#include "cloud/JsonDocument.h"

namespace stowline {

Words CloudCrypto::PasswordKey(std::u16string_view password) {
  Words p = TextToWords(password);
  // The groups of the password are the keys; they do not change between
  // rounds, so each key schedule is set up once.
  std::vector<AesCipher> ciphers;
  // A password of 17 UTF-16 units is 5 words, giving one cipher for words 0..3 and one keyed by
  // word 4 alone, zero-extended by AesCipher; an empty password leaves the start block unchanged.
  for (size_t i = 0; i < p.size(); i += 4) {
    Words group(p.begin() + i, p.begin() + std::min(p.size(), i + 4));
    ciphers.emplace_back(group);
  }
  std::string bytes = WordsToBytes({0x93C467E3, 0x7DB0C7A4, 0xD1BE3F81, 0x0152CB56});
  auto* block = reinterpret_cast<unsigned char*>(bytes.data());
  for (int round = 0; round < 65536; ++round) {
    for (const AesCipher& c : ciphers) {
      if (!c.EncryptBlock(block)) return {};
    }
  }
  Words key = BytesToWords(bytes);
  OPENSSL_cleanse(p.data(), p.size() * sizeof(uint32_t));
  return key;
}

std::string CloudCrypto::EmailHash(std::u16string_view email, const Words& password_key) {
  Words s = TextToWords(email);
  Words h(4, 0);
  // A 6-word address folds to [s0^s4, s1^s5, s2, s3].
  for (size_t i = 0; i < s.size(); ++i) h[i % 4] ^= s[i];
  AesCipher cipher(password_key);
  std::string bytes = WordsToBytes(h);
  auto* block = reinterpret_cast<unsigned char*>(bytes.data());
  for (int round = 0; round < 16384; ++round) {
    if (!cipher.EncryptBlock(block)) return {};
  }
  h = BytesToWords(bytes);
  // Two words are 8 bytes, which encode to 11 characters.
  return Base64UrlEncode(WordsToBytes({h[0], h[2]}));
}

std::u16string CloudCrypto::LowerEmail(std::u16string_view email) {
  std::u16string lower(email);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  return lower;
}

Words CloudCrypto::DecryptMasterKey(std::string_view k, const Words& password_key) {
  std::optional<std::string> bytes = Base64UrlDecode(k);
  if (!bytes || bytes->size() < 16) return {};
  // All decoded words are decrypted, but only the first four are kept.
  Words key = AesCipher(password_key).EcbDecrypt(BytesToWords(*bytes));
  if (key.size() < 4) return {};
  key.resize(4);
  return key;
}

std::optional<std::string> CloudCrypto::DecryptPrivateKeyBytes(std::string_view privk,
                                                               const AesCipher& master) {
  std::optional<std::string> bytes = Base64UrlDecode(privk);
  if (!bytes) return std::nullopt;
  Words words = master.EcbDecrypt(BytesToWords(*bytes));
  std::string plain = WordsToBytes(words);
  OPENSSL_cleanse(words.data(), words.size() * sizeof(uint32_t));
  return plain;
}

std::string CloudCrypto::SessionIdFromPlaintext(std::string_view plain) {
  return Base64UrlEncode(plain.substr(0, 43));
}

Words CloudCrypto::DecryptNodeKey(std::string_view k, std::string_view user_handle,
                                  const AesCipher& master) {
  if (user_handle.empty() || !master.valid()) return {};
  // Entries "handle:key" separated by "/"; only our own handle's entry counts.
  size_t pos = 0;
  // The `<=` lets the last entry and an empty `k` be examined; after the last entry pos passes the
  // end and the loop stops.
  while (pos <= k.size()) {
    size_t end = k.find('/', pos);
    if (end == std::string_view::npos) end = k.size();
    std::string_view entry = k.substr(pos, end - pos);
    // The handle must be followed by ':', so "mex:" does not match "me".
    if (entry.size() > user_handle.size() && entry.substr(0, user_handle.size()) == user_handle &&
        entry[user_handle.size()] == ':') {
      // An 8-word key is 32 bytes, which encode to 43 characters, so a text of 46 or more cannot
      // be a 4- or 8-word key.
      std::string_view text = entry.substr(user_handle.size() + 1);
      // Longer texts are keys shared through public-key encryption.
      if (text.size() >= 46) return {};
      std::optional<std::string> bytes = Base64UrlDecode(text);
      if (!bytes) return {};
      Words words = BytesToWords(*bytes);
      if (bytes->size() % 4 != 0 || (words.size() != 4 && words.size() != 8)) return {};
      return master.EcbDecrypt(words);
    }
    pos = end + 1;
  }
  return {};
}

Words CloudCrypto::AttributeKey(const Words& node_key) {
  if (node_key.size() == 4) return node_key;
  if (node_key.size() != 8) return {};
  // Words 1..8 fold to [1^5, 2^6, 3^7, 4^8] = [4, 4, 4, 12].
  return {node_key[0] ^ node_key[4], node_key[1] ^ node_key[5], node_key[2] ^ node_key[6],
          node_key[3] ^ node_key[7]};
}

std::string CloudCrypto::EncryptAttributes(std::string_view name, Words& key) {
  if (key.empty()) key = RandomWords(4);
  if (key.size() < 4) return {};
  std::string text = "MEGA{\"n\":\"" + JsonEscape(name) + "\"}";
  // Zero padding to whole 16-byte blocks, as CbcEncrypt requires; the name "ab" makes 14 bytes,
  // padded to 16.
  text.resize((text.size() + 15) / 16 * 16, '\0');
  if (!AesCipher(key).CbcEncrypt(text)) return {};
  return Base64UrlEncode(text);
}

std::optional<std::string> CloudCrypto::DecryptAttributes(std::string_view a, const Words& key) {
  if (key.size() != 4) return std::nullopt;
  std::optional<std::string> bytes = Base64UrlDecode(a);
  if (!bytes || bytes->empty() || bytes->size() % 16 != 0) return std::nullopt;
  if (!AesCipher(key).CbcDecrypt(*bytes)) return std::nullopt;
  std::string_view text(*bytes);
  // A wrong key gives noise, which the prefix check and the parse reject.
  if (text.substr(0, 4) != "MEGA") return std::nullopt;
  // After the prefix, trailing zeros are stripped; the JSON ends with '}', so those zeros can only
  // be padding.
  text.remove_prefix(4);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  JsonDocument doc;
  if (!doc.Parse(text)) return std::nullopt;
  const json_value* n = JsonMember(doc.root(), "n");
  if (n == nullptr || n->type != json_string) return std::nullopt;
  return JsonText(n);
}

Words CloudCrypto::RandomWords(size_t count) {
  Words words(count, 0);
  // A count of zero skips RAND_bytes and returns an empty vector.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(words.data()),
                              int(count * sizeof(uint32_t))) != 1)
    return {};
  return words;
}

Words CloudCrypto::CondenseMacs(const std::vector<Words>& chunk_macs, const AesCipher& file_key) {
  Words mac(4, 0);
  for (const Words& chunk : chunk_macs) {
    // Each step XORs one chunk MAC into the state and encrypts it, which is a CBC-MAC over the
    // chunk MACs with a zero start; no chunks gives [0, 0].
    for (size_t i = 0; i < 4; ++i) mac[i] ^= i < chunk.size() ? chunk[i] : 0;
    mac = file_key.EncryptBlock(mac);
  }
  return {mac[0] ^ mac[1], mac[2] ^ mac[3]};
}

Words CloudCrypto::PackFileKey(const Words& file_key, const Words& meta_mac) {
  if (file_key.size() < 6 || meta_mac.size() < 2) return {};
  // The XOR of the first and last four words gives k0..k3 back, which is what AttributeKey does
  // with the result.
  return {file_key[0] ^ file_key[4],
          file_key[1] ^ file_key[5],
          file_key[2] ^ meta_mac[0],
          file_key[3] ^ meta_mac[1],
          file_key[4],
          file_key[5],
          meta_mac[0],
          meta_mac[1]};
}

}  // namespace stowline
