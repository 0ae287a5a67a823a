// Parsing of FTP directory listings: the machine-readable MLSD form and the
// human-readable LIST forms of Unix-like and DOS-like servers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stowline {

struct FtpListEntry {
  std::string name;  // bare name, as the server sent it
  bool isFile = false;  // a plain file: not a folder, link, "." or ".."
  uint64_t size = 0;
};

// Lines the parser does not understand are dropped, and so are names that
// hold "/" or control characters: they cannot be addressed safely later.
std::vector<FtpListEntry> ParseMlsdListing(std::string_view text);
std::vector<FtpListEntry> ParseListListing(std::string_view text);

}  // namespace stowline
