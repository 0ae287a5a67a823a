// The URL-safe base64 of the cloud service (alphabet A-Z a-z 0-9 - _),
// written without padding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stowline {

std::string Base64UrlEncode(std::string_view bytes);
// Accepts text with or without "=" padding; nullopt for a length that leaves
// 1 when divided by 4 or for a character outside the alphabet.
std::optional<std::string> Base64UrlDecode(std::string_view text);

}  // namespace stowline
