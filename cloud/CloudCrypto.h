// The cloud service's client-side key scheme: password key, e-mail hash,
// master key, node keys, attributes and file keys. Chunk encryption lives in
// ChunkCipher, the RSA step in RsaPrivateKey.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/AesCipher.h"
#include "cloud/WordArray.h"

namespace stowline {

class CloudCrypto {
 public:
  // 65536 rounds of AES over the password's 4-word groups.
  static Words PasswordKey(std::u16string_view password);
  // Base64url of [h0, h2] after 16384 encryptions of the folded e-mail.
  // `email` must already be lower case.
  static std::string EmailHash(std::u16string_view email, const Words& password_key);
  // ASCII lower case, as the login command sends the user name.
  static std::u16string LowerEmail(std::u16string_view email);

  // The 4-word master key from the login answer's "k"; empty when "k" is not
  // base64url or too short.
  static Words DecryptMasterKey(std::string_view k, const Words& password_key);
  // The decrypted "privk" bytes (ECB under the master key); nullopt when
  // "privk" is not base64url.
  static std::optional<std::string> DecryptPrivateKeyBytes(std::string_view privk,
                                                           const AesCipher& master);
  // Base64url of the first 43 bytes of the RSA plaintext.
  static std::string SessionIdFromPlaintext(std::string_view plain);

  // The key in a node's "k" entry for `user_handle`: 4 or 8 words, or empty
  // when there is no usable entry.
  static Words DecryptNodeKey(std::string_view k, std::string_view user_handle,
                              const AesCipher& master);
  // A folder key as it is; the fold of an 8-word file key; empty otherwise.
  static Words AttributeKey(const Words& node_key);

  // Attributes {"n": name} as the service stores them. `name` is UTF-8 and is
  // written as a JSON string. An empty `key` is first filled with 4 random
  // words (a new folder's key). Empty result when encryption fails.
  static std::string EncryptAttributes(std::string_view name, Words& key);
  // The name from "a", or nullopt when it does not decrypt to attributes
  // with a string "n".
  static std::optional<std::string> DecryptAttributes(std::string_view a, const Words& key);

  // Words from the system's cryptographic random source; empty on failure.
  static Words RandomWords(size_t count);
  // k0..k3, N0, N1.
  static Words NewFileKey() { return RandomWords(6); }
  // The 2-word meta-MAC of a file's chunk MACs in upload order.
  static Words CondenseMacs(const std::vector<Words>& chunk_macs, const AesCipher& file_key);
  // [k0^N0, k1^N1, k2^m0, k3^m1, N0, N1, m0, m1].
  static Words PackFileKey(const Words& file_key, const Words& meta_mac);
};

}  // namespace stowline
