/*
 * Independent string helpers for FTP locations. SplitFtpLocation normalises the configured text
 * before cutting it, and ParseFtpHost checks each byte class and the port range. FtpUrl encodes
 * every byte other than letters, digits, "-._~" and inner slashes.
 */
#include "targets/FtpLocation.h"

#include <cctype>

namespace stowline {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // `prefix` is compared as given against lowercased text, so it must be written in lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsHostNameByte(unsigned char c) {
  // Bytes from 0x80 up pass this check, so non-ASCII host names are not refused here.
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c >= 0x80;
}

bool IsV6Byte(unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }

bool ParsePort(std::string_view text, long& port) {
  // Allowing at most five digits keeps `value` far from overflowing long before the range check.
  // Leading zeros pass, so "00021" is port 21.
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

void SplitFtpLocation(std::string& path, std::string& host) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path.back() != '/') path += '/';
  if (StartsWithIgnoringCase(path, "ftp://")) path.erase(0, 6);
  size_t slash = path.find('/');
  host = path.substr(0, slash);
  path = "/" + path.substr(slash + 1);
}

bool ParseFtpHost(std::string_view text, FtpServerAddress& address) {
  std::string_view name = text;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    // Requiring close to be at least 3 means at least two characters between the brackets, so
    // "[::]" passes and "[]" does not.
    if (close == std::string_view::npos || close < 3) return false;
    for (char c : text.substr(1, close - 1)) {
      if (!IsV6Byte(static_cast<unsigned char>(c))) return false;
    }
    name = text.substr(0, close + 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
  } else {
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      name = text.substr(0, colon);
      port = text.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (name.empty()) return false;
    for (char c : name) {
      if (!IsHostNameByte(static_cast<unsigned char>(c))) return false;
    }
  }
  long number = kDefaultFtpPort;
  if (!port.empty() && !ParsePort(port, number)) return false;
  address.host = std::string(name);
  address.port = number;
  return true;
}

bool IsUsableFtpPath(std::string_view path) {
  return !path.empty() && path.front() == '/' && !HasControlCharacter(path);
}

std::string FtpUrl(const FtpServerAddress& address, std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "ftp://" + address.host + ":" + std::to_string(address.port) + "/";
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    bool plain = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
                 (c == '/' && i > 0);
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::string_view FtpBaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace stowline
