#include "config/Scrambler.h"

#include "config/AppSettings.h"
#include "cloud/Base64Url.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

// A mask unit of 0 would end the value in a profile file. Such a unit is
// stored as 0xFFFF with its check unit raised by one, a pair that plain
// scrambling never produces; readers that ignore check units see 0xFFFF.
constexpr char16_t kZeroEscape = 0xFFFF;

}  // namespace

Scrambler::Scrambler(std::u16string phraseA, std::u16string phraseB)
    : a_(phraseA.empty() ? Utf8ToUtf16(AppSettings::kDefaultPhraseA) : std::move(phraseA)),
      b_(phraseB.empty() ? Utf8ToUtf16(AppSettings::kDefaultPhraseB) : std::move(phraseB)) {}

Scrambler Scrambler::FromSettings(const AppSettings& settings) {
  return Scrambler(Utf8ToUtf16(settings.ScramblingPhraseA()),
                   Utf8ToUtf16(settings.ScramblingPhraseB()));
}

Scrambler Scrambler::Default() { return Scrambler(u"", u""); }

char16_t Scrambler::CheckAt(size_t i) const {
  return static_cast<char16_t>((MaskAt(i) ^ b_[i % b_.size()]) + 120);
}

std::u16string Scrambler::Scramble(std::u16string_view plain) const {
  std::u16string out;
  out.reserve(plain.size() * 2);
  for (size_t i = 0; i < plain.size(); ++i) {
    char16_t x = static_cast<char16_t>((MaskAt(i) ^ plain[i]) + 95);
    char16_t y = static_cast<char16_t>(x + CheckAt(i));
    if (x == 0) {
      x = kZeroEscape;
      y = static_cast<char16_t>(kZeroEscape + CheckAt(i) + 1);
    } else if (y == 0) {
      y = 1;  // check units are never read back; they only must not be 0
    }
    out.push_back(x);
    out.push_back(y);
  }
  return out;
}

std::u16string Scrambler::Unscramble(std::u16string_view scrambled) const {
  std::u16string out;
  out.reserve((scrambled.size() + 1) / 2);
  for (size_t j = 0; 2 * j < scrambled.size(); ++j) {
    char16_t x = scrambled[2 * j];
    if (x == kZeroEscape && 2 * j + 1 < scrambled.size() &&
        scrambled[2 * j + 1] == static_cast<char16_t>(kZeroEscape + CheckAt(j) + 1))
      x = 0;
    out.push_back(static_cast<char16_t>(MaskAt(j) ^ static_cast<char16_t>(x - 95)));
  }
  return out;
}

std::string Scrambler::Protect(std::string_view plain) const {
  return Base64UrlEncode(Utf16LeBytes(Scramble(Utf8ToUtf16(plain))));
}

std::string Scrambler::Unprotect(std::string_view stored) const {
  auto bytes = Base64UrlDecode(stored);
  if (!bytes) return "";
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes->size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                          (static_cast<unsigned char>((*bytes)[i + 1]) << 8)));
  return Utf16ToUtf8(Unscramble(units));
}

}  // namespace stowline
