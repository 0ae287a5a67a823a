// FTP locations: the configured text split into host and directory, the
// optional port, and the URLs libcurl is given. Every name that reaches the
// server is checked here first, so that no text can add a command of its own.
#pragma once

#include <string>
#include <string_view>

namespace stowline {

inline constexpr long kDefaultFtpPort = 21;

// True when `text` holds a byte below 0x20 or DEL: such a name could end an
// FTP command line early and start another one.
bool HasControlCharacter(std::string_view text);

// Rewrites `path` ("ftp://host/dir", "host\dir\" ...) into the server folder,
// which begins and ends with "/", and sets `host` to the text before it.
void SplitFtpLocation(std::string& path, std::string& host);

struct FtpServerAddress {
  std::string host;  // a name, a dotted address or a bracketed IPv6 address
  long port = kDefaultFtpPort;
};

// Accepts "name", "name:port" and "[v6]" / "[v6]:port" with a decimal port
// from 1 to 65535; false for anything else (user names, paths, blanks).
bool ParseFtpHost(std::string_view text, FtpServerAddress& address);

// A server path is usable when it is absolute and has no control character.
bool IsUsableFtpPath(std::string_view path);

// "ftp://host:port/" followed by `path` (absolute, "/"-separated) with every
// byte outside the unreserved set percent-encoded, the leading "/" included,
// so that libcurl sends the path exactly as given.
std::string FtpUrl(const FtpServerAddress& address, std::string_view path);

// The bare file name: the text after the last "/".
std::string_view FtpBaseName(std::string_view path);

}  // namespace stowline
