// One node of the account's tree as the service lists it.
#pragma once

#include <cstdint>
#include <string>

#include "cloud/WordArray.h"

namespace stowline {

struct fileNode {
  std::string keyText;      // "k": encrypted key entries
  std::string attributes;   // "a"
  std::string handle;       // "h"
  std::string owner;        // "u"
  std::string parent;       // "p"
  int64_t timestamp = 0;    // "ts"
  int32_t type = 0;         // 0 file, 1 folder, 2 root of the drive
  uint64_t size = 0;        // "s"
  std::string downloadUrl;  // "g" of the download link, once opened

  std::string name;                // "n" of the decrypted attributes (UTF-8)
  bool hasName = false;            // false when key or attributes did not decrypt
  Words nodeKey;                   // 4 or 8 words; empty when not decryptable
  fileNode* parentNode = nullptr;  // the parent folder, when it came earlier

  static constexpr int32_t kFile = 0;
  static constexpr int32_t kFolder = 1;
  static constexpr int32_t kRoot = 2;
};

}  // namespace stowline
