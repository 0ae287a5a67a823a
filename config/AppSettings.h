// Settings of the window settings file "Stowline.ini" in the application
// folder: outside addresses and built-in keys, each with its default.
#pragma once

#include <string>

namespace stowline {

class AppSettings {
 public:
  // Reads `Stowline.ini` in `appFolder` (with trailing "/"); a missing file or
  // key gives the default.
  explicit AppSettings(std::string appFolder);

  std::string Get(const std::string& section, const std::string& key,
                  const std::string& defaultValue) const;
  bool Set(const std::string& section, const std::string& key, const std::string& value) const;

  std::string CloudApiUrl() const;
  std::string CloudSiteUrl() const;
  std::string CloudAppKey() const;
  std::string CloudCaFile() const;
  bool FtpPassive() const;
  std::string ScramblingPhraseA() const;
  std::string ScramblingPhraseB() const;
  // The update check's address and the setup download's; empty by default:
  // on Linux the package manager keeps the program up to date.
  std::string UpdateCheckUrl() const;
  std::string UpdateDownloadUrl() const;

  const std::string& Path() const { return path_; }

  static constexpr const char* kFileName = "Stowline.ini";
  static constexpr const char* kDefaultApiUrl = "https://g.api.mega.co.nz/";
  static constexpr const char* kDefaultSiteUrl = "https://mega.nz";
  static constexpr const char* kDefaultAppKey = "Stw0Line";
  // 57 and 28 ASCII letters; every program sharing configuration files must agree.
  static constexpr const char* kDefaultPhraseA =
      "QuenwickStowlineKeepsEveryFileSafeWhileTheNightRunQuietly";
  static constexpr const char* kDefaultPhraseB = "ArchivesStayHomeUntilRestore";

 private:
  std::string path_;
};

}  // namespace stowline
