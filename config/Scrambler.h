// The reversible scrambling of stored passwords and cloud session values. It
// keeps values from being read at a glance in a file; it is not encryption.
#pragma once

#include <string>
#include <string_view>

namespace stowline {

class AppSettings;

class Scrambler {
 public:
  Scrambler(std::u16string phraseA, std::u16string phraseB);
  // The phrases of the [Scrambling] section of Stowline.ini, or the built-in ones.
  static Scrambler FromSettings(const AppSettings& settings);
  static Scrambler Default();

  // 2n units for n: the mask unit at even positions, a check unit at odd ones.
  std::u16string Scramble(std::u16string_view plain) const;
  // Reads the even positions; never fails.
  std::u16string Unscramble(std::u16string_view scrambled) const;

  // Scrambled units may be lone surrogates, so scrambled text stays UTF-16
  // until it is in the profile document: never pass it through UTF-8.

  // The protected form of session values: the scrambled text's UTF-16LE bytes
  // in base64url without padding.
  std::string Protect(std::string_view plain) const;
  std::string Unprotect(std::string_view stored) const;

 private:
  char16_t MaskAt(size_t i) const { return a_[i % a_.size()]; }
  char16_t CheckAt(size_t i) const;

  std::u16string a_;
  std::u16string b_;
};

}  // namespace stowline
