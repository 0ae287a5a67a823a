/*
 * Reads and writes single keys of the settings file through ProfileFile, and each named getter is
 * Get with a fixed section, key and fallback.
 */
#include "config/AppSettings.h"

#include "platform/ProfileFile.h"

namespace stowline {

AppSettings::AppSettings(std::string appFolder) : path_(std::move(appFolder) + kFileName) {}

// A missing key and a key present with an empty value both give the default, so an empty entry
// cannot blank a setting.
std::string AppSettings::Get(const std::string& section, const std::string& key,
                             const std::string& defaultValue) const {
  auto value = ProfileFile::Read(path_, section, key);
  return value && !value->empty() ? *value : defaultValue;
}

// Ensure runs first so that the file exists before writing; if it fails, Write is skipped and
// false is returned.
bool AppSettings::Set(const std::string& section, const std::string& key,
                      const std::string& value) const {
  return ProfileFile::Ensure(path_) && ProfileFile::Write(path_, section, key, value);
}

std::string AppSettings::CloudApiUrl() const { return Get("Cloud", "ApiUrl", kDefaultApiUrl); }
std::string AppSettings::CloudSiteUrl() const { return Get("Cloud", "SiteUrl", kDefaultSiteUrl); }
std::string AppSettings::CloudAppKey() const { return Get("Cloud", "AppKey", kDefaultAppKey); }
std::string AppSettings::CloudCaFile() const { return Get("Cloud", "CaFile", ""); }
// Only the exact text "1" turns passive mode on; any other stored value reads as off.
bool AppSettings::FtpPassive() const { return Get("FTP", "Passive", "0") == "1"; }
std::string AppSettings::ScramblingPhraseA() const {
  return Get("Scrambling", "PhraseA", kDefaultPhraseA);
}
std::string AppSettings::ScramblingPhraseB() const {
  return Get("Scrambling", "PhraseB", kDefaultPhraseB);
}

std::string AppSettings::UpdateCheckUrl() const { return Get("Update", "CheckUrl", ""); }
std::string AppSettings::UpdateDownloadUrl() const { return Get("Update", "DownloadUrl", ""); }

}  // namespace stowline
