// The options of `slctl create` and `slctl edit`, applied to a configuration
// record, and the readable form `slctl show` prints. Every setting of a
// configuration has an option; `show` names each setting as its option does.
#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "config/BackupConfiguration.h"

namespace stowline {

class ConfigOptions {
 public:
  enum class PasswordSource { kUnchanged, kPrompt, kStdin, kFile, kNone };

  // Applies `args` in order to `config`; false with `error` at the first bad
  // option (then `config` is half changed and must not be saved). `now`
  // resolves relative times (--at on a configuration without a start).
  bool Apply(const std::vector<std::string>& args, BackupConfiguration& config, std::time_t now,
             std::string& error);

  PasswordSource passwordSource() const { return passwordSource_; }
  const std::string& passwordFile() const { return passwordFile_; }
  bool targetGiven() const { return targetGiven_; }

  // A configuration that a save would leave unusable; false with `error`.
  static bool Check(const BackupConfiguration& config, std::string& error);
  // "option: value" lines; the password only as "(set)" or "(none)".
  static void Show(const BackupConfiguration& config, std::ostream& out);
  // The option list of `slctl help create`.
  static void PrintHelp(std::ostream& out);

 private:
  bool ApplyOne(const std::string& option, const std::string* value, BackupConfiguration& c,
                std::time_t now, std::string& error, bool& usedValue);
  bool SetTarget(const std::string& text, BackupConfiguration& c, std::string& error);

  PasswordSource passwordSource_ = PasswordSource::kUnchanged;
  std::string passwordFile_;
  std::string urlUser_;
  bool targetGiven_ = false;
  bool userGiven_ = false;
};

}  // namespace stowline
