// The commands of SlCtl that write, show and check configurations.
#include <algorithm>
#include <random>

#include "cli/PasswordReader.h"
#include "cli/SlCtl.h"
#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/ConfigFile.h"
#include "config/Scrambler.h"
#include "config/SourceDisks.h"
#include "config/TargetDisk.h"
#include "engine/ArchiveVerifier.h"
#include "engine/RunLog.h"
#include "platform/AppDirs.h"
#include "platform/FileUtil.h"
#include "platform/NamedEvent.h"
#include "platform/ProfileNumber.h"
#include "platform/Utf.h"
#include "targets/FtpLocation.h"
#include "targets/TargetFactory.h"

namespace stowline {

namespace {

// A new cloud session starts at a random request number, as the cloud
// client's own does.
uint32_t NewSequenceNumber() { return std::random_device{}() & 0x00ffffffu; }

}  // namespace

int64_t SlCtl::HighestNumber() const {
  int64_t highest = 0;
  // Each name loses its last four characters, the length of ".slc", before it is parsed as a
  // number.
  for (const std::string& file : FolderFileNames(appFolder_, ".slc"))
    highest = std::max(highest, ParseProfileNumber(file.substr(0, file.size() - 4)));
  return highest;
}

// Returns the title of another configuration whose stored name equals name with ASCII case
// ignored, or an empty string when none does, so "EXISTING" clashes with one named "Existing". The
// temporary file and the configuration titled except are skipped, which lets an edit keep its own
// name.
std::string SlCtl::NumberWithName(const std::string& name, const std::string& except) const {
  for (const std::string& file : FolderFileNames(appFolder_, ".slc")) {
    const std::string title = file.substr(0, file.size() - 4);
    if (title == kTemporaryName || title == except) continue;
    // Compares the text this file stores under key 1098 with the requested name; the first match
    // found wins.
    if (EqualsIgnoreAsciiCase(ConfigFile::ReadText(appFolder_ + file, 1098), name)) return title;
  }
  return "";
}

// Wakes the scheduler through its named event so it rereads the configurations; when the event is
// missing or cannot be set, only a note is printed and the caller's exit code is unchanged,
// because the file is already written.
void SlCtl::SignalRestart() {
  std::unique_ptr<NamedEvent> restart = NamedEvent::Open(kRestartEventName);
  if (restart && restart->Set()) return;
  err_ << "slctl: note: scheduler not running; it reads the configurations when it starts\n";
}

// Sets c.password from the source the options chose and returns false only when that source yields
// no password, or one with a control character, after printing the reason. With no password option
// the loaded value stays as it is.
bool SlCtl::ReadPassword(const ConfigOptions& options, BackupConfiguration& c, bool created) {
  ConfigOptions::PasswordSource source = options.passwordSource();
  // A new FTP or cloud configuration asks for its password when it can; an
  // rclone remote keeps its credentials in rclone's own configuration.
  const bool needsPassword = c.targetKind != kTargetFolder && c.targetKind != kTargetRclone;
  // The switch to a prompt needs all four: no password option, a new configuration, a target that
  // needs a password and an interactive run; an edit never prompts.
  if (source == ConfigOptions::PasswordSource::kUnchanged && created && needsPassword && interactive_)
    source = ConfigOptions::PasswordSource::kPrompt;
  std::string error;
  std::optional<std::string> password;
  switch (source) {
    case ConfigOptions::PasswordSource::kUnchanged:
      if (created && needsPassword)
        err_ << "slctl: note: no password stored (see --password-stdin and --password-file)\n";
      return true;
    case ConfigOptions::PasswordSource::kNone:
      c.password.clear();
      return true;
    case ConfigOptions::PasswordSource::kStdin:
      password = PasswordReader::FromStream(in_);
      // FromStream reports failure only by an empty result, so the message is set here; the file
      // and terminal readers fill error themselves.
      if (!password) error = "no password on standard input";
      break;
    case ConfigOptions::PasswordSource::kFile:
      password = PasswordReader::FromFile(options.passwordFile(), error);
      break;
    case ConfigOptions::PasswordSource::kPrompt:
      // The prompt names the user, or the configuration's name when no user is set.
      password = PasswordReader::FromTerminal("Password for " + (c.userName.empty() ? c.name : c.userName) + ": ",
                                              error);
      break;
  }
  if (!password) {
    err_ << "slctl: " << error << "\n";
    return false;
  }
  if (HasControlCharacter(*password)) {
    err_ << "slctl: the password must not contain control characters\n";
    return false;
  }
  c.password = *password;
  return true;
}

int SlCtl::SaveWithOptions(BackupConfiguration& c, const std::vector<std::string>& args, const std::string& number,
                           const std::string& path, bool created) {
  ConfigOptions options;
  std::string error;
  // Taken before Apply, so the session step below can tell a configuration that has just become a
  // cloud one.
  const int64_t kindBefore = c.targetKind;
  // Apply changes c in place from the arguments and Check then judges the whole result, so a
  // configuration left without a name or target is refused too; exit code 2 means nothing was
  // written.
  if (!options.Apply(args, c, std::time(nullptr), error) || !ConfigOptions::Check(c, error)) {
    err_ << "slctl: " << error << " (see slctl help " << (created ? "create" : "edit") << ")\n";
    return 2;
  }
  // Passing this configuration's own number as except keeps an edit from clashing with itself.
  const std::string other = NumberWithName(c.name, number);
  if (!other.empty()) {
    err_ << "slctl: configuration " << other << " is already named \"" << c.name << "\"\n";
    return 2;
  }
  // Read only after the options and the name pass, so a refused command never prompts or consumes
  // standard input.
  if (!ReadPassword(options, c, created)) return 2;
  // A session belongs to the cloud configuration it was made for; one left
  // from an earlier cloud target is dropped when the file is saved.
  if (c.targetKind != kTargetCloud) {
    c.session = CloudSession();
  } else if (created || kindBefore != kTargetCloud) {
    // A new cloud configuration, or one switched to cloud, gets a fresh session with a random
    // request number; an edit that keeps a cloud target keeps its stored session.
    c.session = CloudSession();
    c.session.seq = NewSequenceNumber();
    c.session.hasSeq = true;
  }
  // On a machine without the desktop program this may be the first save.
  if (created && ApplicationFolder(true).empty()) {
    err_ << "slctl: cannot create the application folder " << appFolder_ << "\n";
    return 1;
  }
  // Edit and Show load with a Scrambler built the same way from the settings, so the scrambled
  // password written here reads back.
  const Scrambler scrambler = Scrambler::FromSettings(AppSettings(appFolder_));
  if (!c.Save(path, scrambler)) {
    err_ << "slctl: cannot write " << path << "\n";
    return 1;
  }
  out_ << "Configuration " << number << (created ? " created: " : " saved: ") << path << "\n";
  // A target given is one the user confirms: its disk is the one runs expect.
  if (c.targetKind == kTargetFolder && options.targetGiven()) AcceptTargetDisk(path, c.targetDirectory);
  SourceDisks::Remember(path);
  SignalRestart();
  return 0;
}

int SlCtl::Create(const std::vector<std::string>& options) {
  const std::time_t now = std::time(nullptr);
  BackupConfiguration c = BackupConfiguration::NewConfiguration(now);
  // One past the highest existing number, so a gap left by a deleted configuration is reused only
  // when it was the highest.
  c.number = static_cast<int>(HighestNumber() + 1);
  const std::string number = std::to_string(c.number);
  return SaveWithOptions(c, options, number, ConfigurationPath(appFolder_, number), true);
}

int SlCtl::Edit(const std::string& config, const std::vector<std::string>& options) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  // Checked after the configuration is found and before it is loaded: an unknown configuration
  // returns 1, an empty setting list 2.
  if (options.empty()) {
    err_ << "slctl: edit needs at least one setting (see slctl help edit)\n";
    return 2;
  }
  // Keys the file lacks take the values a new configuration shows, as the
  // desktop program loads them.
  const Scrambler scrambler = Scrambler::FromSettings(AppSettings(appFolder_));
  BackupConfiguration c =
      BackupConfiguration::Load(path, scrambler, BackupConfiguration::NewConfiguration(std::time(nullptr)));
  return SaveWithOptions(c, options, config, path, false);
}

int SlCtl::Show(const std::string& config) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  const Scrambler scrambler = Scrambler::FromSettings(AppSettings(appFolder_));
  BackupConfiguration c =
      BackupConfiguration::Load(path, scrambler, BackupConfiguration::NewConfiguration(std::time(nullptr)));
  out_ << "configuration: " << config << "\n";
  ConfigOptions::Show(c, out_);
  return 0;
}

int SlCtl::Delete(const std::string& config) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  bool removed = true;
  // All three files are tried even after one fails; the archives on the target are not touched.
  for (const std::string& file : {path, LogPath(path, false), LogPath(path, true)}) {
    if (RemoveFile(file)) continue;
    err_ << "slctl: cannot remove " << file << "\n";
    removed = false;
  }
  if (!removed) return 1;
  out_ << "Configuration " << config << " deleted\n";
  SignalRestart();
  return 0;
}

int SlCtl::Log(const std::string& config, bool restore) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  auto text = ReadFileBytes(LogPath(path, restore));
  if (!text) {
    err_ << "slctl: configuration " << config << " has no " << (restore ? "restore" : "backup") << " log yet\n";
    return 1;
  }
  out_ << *text;
  return 0;
}

int SlCtl::Verify(const std::string& config, const std::string* date) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  std::optional<int64_t> seconds;
  if (date != nullptr) {
    seconds = DateArgument(*date);
    // An unparsable date returns 2 before any archive is read; without a date every archive is
    // checked.
    if (!seconds) return 2;
  }
  RunControl control;
  PrepareRunControl(control);
  // The stop flag that main's signal handler sets is passed to the verifier.
  ArchiveVerifier verifier(path, &stop_, &control);
  std::vector<ArchiveCheck> checks;
  const bool completed = verifier.Verify(seconds, checks);
  // Carriage return and the ANSI erase-to-end-of-line sequence clear the progress line before the
  // results print.
  if (progress_ && !quiet_) err_ << "\r\033[K" << std::flush;
  int bad = 0;
  for (const ArchiveCheck& check : checks) {
    if (check.state == ArchiveCheck::State::kIntact) {
      out_ << "OK       " << check.name << " (" << check.files << " files)\n";
      continue;
    }
    ++bad;
    out_ << (check.state == ArchiveCheck::State::kMissing ? "MISSING  " : "DAMAGED  ") << check.name << "\n";
    for (const std::string& problem : check.problems) out_ << "         " << problem << "\n";
  }
  // Results gathered before the failure are still printed; the failure then gives 1 whatever the
  // count of bad archives.
  if (!completed) {
    err_ << "slctl: " << verifier.FailureText() << "\n";
    ExplainDisk(verifier.FailureText(), err_);
    return 1;
  }
  if (checks.empty()) out_ << "No archives to verify.\n";
  else if (bad == 0) out_ << "All " << checks.size() << " archives are intact.\n";
  else out_ << bad << " of " << checks.size() << " archives are damaged or missing.\n";
  return bad == 0 ? 0 : 1;
}

}  // namespace stowline
