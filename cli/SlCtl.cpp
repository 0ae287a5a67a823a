#include "cli/SlCtl.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <memory>

#include "config/AppFolder.h"
#include "config/ConfigFile.h"
#include "engine/CZipper.h"
#include "engine/RunLog.h"
#include "platform/AppDirs.h"
#include "platform/FileUtil.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileNumber.h"
#include "platform/RunLock.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

bool IsConfigurationNumber(const std::string& text) {
  return !text.empty() && text.size() < 10 && text[0] != '0' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[4096];
  std::string cwd = ::getcwd(buffer, sizeof buffer) ? buffer : ".";
  return path.empty() ? cwd : cwd + "/" + path;
}

// The SUMMARY and STATUS blocks of a log.
std::string Summary(const std::string& log) {
  size_t at = log.find("--------------- SUMMARY");
  if (at == std::string::npos) at = log.find("--------------- STATUS");
  return at == std::string::npos ? log : log.substr(at);
}

struct CommandHelp {
  const char* name;
  const char* synopsis;
  const char* text;
};

const CommandHelp kCommands[] = {
    {"list", "list", "Lists the saved configurations with their type and last result.\n"},
    {"backup", "backup N", "Runs a backup of configuration N, with a progress line on a terminal.\n"},
    {"dates", "dates N", "The recorded backup dates of N: seconds, local time and result.\n"},
    {"archives", "archives N", "The archives in N's target, with their sizes.\n"},
    {"contents", "contents N DATE", "The members a restore of that backup date gives back.\n"},
    {"restore", "restore N DATE DIR [--overwrite=ask|all|none]",
     "Restores backup date DATE of N into DIR. --overwrite asks about each existing file on a\n"
     "terminal (the default there); without a terminal the default is none.\n"},
    {"restore-archive", "restore-archive N ARCHIVE DIR [--overwrite=ask|all|none]",
     "Restores directly from one archive of N's target, as `slctl archives` names it.\n"},
    {"create", "create --name NAME --target TARGET [SETTINGS]",
     "Creates a configuration under the next free number, with the desktop program's defaults\n"
     "for every setting not given, and tells the scheduler.\n"},
    {"edit", "edit N SETTINGS", "Changes the given settings of configuration N and tells the scheduler.\n"},
    {"show", "show N", "Prints the settings of N by the names of their options; never the password.\n"},
    {"delete", "delete N", "Deletes configuration N with its logs and tells the scheduler.\n"},
    {"log", "log N [--restore]", "Prints the log of N's last backup, or with --restore of its last restore.\n"},
    {"verify", "verify N [DATE]",
     "Reads every archive of N's backup set through its target and checks every member's CRC\n"
     "and the archive structure; with DATE only the archives a restore of DATE reads. Names\n"
     "each damaged or missing archive; exit status 1 when anything is wrong.\n"},
    {"prune", "prune N [--dry-run]",
     "Applies N's keep rules now, as each successful backup does: removes the old backup sets no\n"
     "rule keeps (their archives, then their dates) and prints each removed archive. With\n"
     "--dry-run only prints what would be removed.\n"},
    {"help", "help [COMMAND]", "This text, or the help of one command.\n"},
};

const CommandHelp* FindCommand(const std::string& name) {
  for (const CommandHelp& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace

SlCtl::SlCtl(std::istream& in, std::ostream& out, std::ostream& err, std::atomic<bool>& stop,
             bool interactive, bool progress)
    : in_(in), out_(out), err_(err), stop_(stop), interactive_(interactive), progress_(progress),
      appFolder_(ApplicationFolder(false)) {}

void SlCtl::PrintUsage(std::ostream& out) {
  out << "Usage: slctl COMMAND [ARGUMENTS]\n"
         "Works on the Stowline configurations in $XDG_CONFIG_HOME/Quenwick/Stowline/.\n\n";
  for (const CommandHelp& c : kCommands) out << "  " << c.synopsis << "\n";
  out << "\nN is a configuration number as `slctl list` shows it. DATE is the seconds value\n"
         "`dates` shows or its local time as \"YYYY-MM-DD hh:mm:ss\".\n"
         "`slctl help COMMAND` or `slctl COMMAND --help` tells more about a command.\n"
         "Ctrl+C stops a run cleanly. A backup or restore while another run of the same\n"
         "configuration is in progress ends at once with \"Backup is already running\".\n"
         "Exit status: 0 on success, 1 when the operation failed, 2 on bad usage.\n";
}

bool SlCtl::PrintCommandHelp(const std::string& command, std::ostream& out) {
  const CommandHelp* c = FindCommand(command);
  if (c == nullptr) return false;
  out << "Usage: slctl " << c->synopsis << "\n" << c->text;
  if (command == "create" || command == "edit") {
    out << "\n";
    ConfigOptions::PrintHelp(out);
  }
  if (command != "help" && command != "list")
    out << "\nExit status: 0 on success, 1 when the operation failed, 2 on bad usage.\n";
  return true;
}

std::optional<int64_t> SlCtl::ParseDate(const std::string& text) {
  if (!text.empty() && std::all_of(text.begin() + (text[0] == '-'), text.end(), ::isdigit) &&
      text != "-")
    return ParseProfileNumber(text);
  std::tm t{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &t);
  if (end == nullptr || *end != '\0') return std::nullopt;
  t.tm_isdst = -1;
  std::time_t seconds = std::mktime(&t);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

int SlCtl::Run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
    PrintUsage(args.empty() ? err_ : out_);
    return args.empty() ? 2 : 0;
  }
  if (appFolder_.empty()) {
    err_ << "slctl: no application folder (is HOME set?)\n";
    return 1;
  }
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "help") {
    if (rest.empty()) {
      PrintUsage(out_);
      return 0;
    }
    if (PrintCommandHelp(WantsHelp(rest) ? command : rest[0], out_)) return 0;
    err_ << "slctl: unknown command " << rest[0] << " (see slctl --help)\n";
    return 2;
  }
  if (FindCommand(command) != nullptr && WantsHelp(rest)) {
    PrintCommandHelp(command, out_);
    return 0;
  }
  if (command == "create") return Create(rest);
  if (command == "edit") {
    if (rest.empty()) {
      err_ << "slctl: edit needs a configuration number and settings (see slctl help edit)\n";
      return 2;
    }
    return Edit(rest[0], std::vector<std::string>(rest.begin() + 1, rest.end()));
  }
  OverwritePrompt::Policy policy = interactive_ ? OverwritePrompt::Policy::kAsk : OverwritePrompt::Policy::kNone;
  for (auto it = rest.begin(); it != rest.end();) {
    if (it->rfind("--overwrite=", 0) != 0) {
      ++it;
      continue;
    }
    std::string value = it->substr(12);
    if (value == "ask") policy = OverwritePrompt::Policy::kAsk;
    else if (value == "all") policy = OverwritePrompt::Policy::kAll;
    else if (value == "none") policy = OverwritePrompt::Policy::kNone;
    else {
      err_ << "slctl: --overwrite takes ask, all or none\n";
      return 2;
    }
    it = rest.erase(it);
  }
  auto expect = [&](size_t n) {
    if (rest.size() == n) return true;
    err_ << "slctl: wrong number of arguments for " << command << " (see slctl --help)\n";
    return false;
  };
  if (command == "list") return expect(0) ? List() : 2;
  if (command == "backup") return expect(1) ? Backup(rest[0]) : 2;
  if (command == "dates") return expect(1) ? Dates(rest[0]) : 2;
  if (command == "archives") return expect(1) ? Archives(rest[0]) : 2;
  if (command == "contents") return expect(2) ? Contents(rest[0], rest[1]) : 2;
  if (command == "restore") return expect(3) ? RestoreDate(rest[0], rest[1], rest[2], policy) : 2;
  if (command == "restore-archive") return expect(3) ? RestoreArchive(rest[0], rest[1], rest[2], policy) : 2;
  if (command == "show") return expect(1) ? Show(rest[0]) : 2;
  if (command == "delete") return expect(1) ? Delete(rest[0]) : 2;
  if (command == "log") {
    const bool restore = !rest.empty() && rest.back() == "--restore";
    if (restore) rest.pop_back();
    return expect(1) ? Log(rest[0], restore) : 2;
  }
  if (command == "prune") {
    const bool dryRun = !rest.empty() && rest.back() == "--dry-run";
    if (dryRun) rest.pop_back();
    return expect(1) ? Prune(rest[0], dryRun) : 2;
  }
  if (command == "verify") {
    if (rest.size() == 1) return Verify(rest[0], nullptr);
    return expect(2) ? Verify(rest[0], &rest[1]) : 2;
  }
  err_ << "slctl: unknown command " << command << " (see slctl --help)\n";
  return 2;
}

std::string SlCtl::ConfigPathFor(const std::string& number) {
  if (!IsConfigurationNumber(number)) {
    err_ << "slctl: " << number << " is not a configuration number\n";
    return "";
  }
  std::string path = ConfigurationPath(appFolder_, number);
  if (!PathExists(path)) {
    err_ << "slctl: there is no configuration " << number << " (" << path << ")\n";
    return "";
  }
  return path;
}

void SlCtl::PrepareRunControl(RunControl& control) {
  control.stopEvent = &stop_;
  control.textMutex = &textMutex_;
  if (progress_) {
    control.window = [this, &control](int percent) {
      std::string text = control.statusText;
      if (text.size() > 70) text = text.substr(0, 67) + "...";
      err_ << "\r\033[K[" << std::setw(3) << percent << "%] " << text << std::flush;
    };
  }
}

int SlCtl::Finish(const std::string& status) {
  if (progress_) err_ << "\r\033[K" << std::flush;
  out_ << "Overall status: " << status << "\n";
  return StartsWithIgnoreAsciiCase(status, "Success") ? 0 : 1;
}

int SlCtl::List() {
  struct Row {
    int64_t number;
    std::string name, type, date, result;
  };
  std::vector<Row> rows;
  for (const std::string& file : FolderFileNames(appFolder_, ".slc")) {
    const std::string title = file.substr(0, file.size() - 4);
    if (title == kTemporaryName) continue;
    const std::string path = appFolder_ + file;
    Row row;
    row.number = ParseProfileNumber(title);
    row.name = ConfigFile::ReadText(path, 1098);
    if (row.name.empty()) row.name = "???";
    row.type = ConfigFile::ReadNumber(path, 1057, 0).value != 0 ? "Incremental" : "Full";
    auto date = ConfigFile::ReadNumber(path, "Date", 0, "LastRun");
    row.date = date.present ? FormatLocalTime(date.value).substr(0, 16) : "Never";
    row.result = ConfigFile::ReadText(path, "Result", "LastRun");
    if (row.result.empty()) row.result = "Not available";
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.number < b.number; });
  out_ << std::left << std::setw(6) << "N" << std::setw(28) << "Name" << std::setw(12) << "Type"
       << std::setw(18) << "Last run date" << "Last run result\n";
  for (const Row& r : rows)
    out_ << std::setw(6) << r.number << std::setw(28) << r.name << std::setw(12) << r.type
         << std::setw(18) << r.date << r.result << "\n";
  return 0;
}

int SlCtl::Backup(const std::string& config) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  RunControl control;
  PrepareRunControl(control);
  {
    CZipper engine(path, &control);
    engine.Backup();
  }
  return Finish(control.resultText);
}

int SlCtl::Prune(const std::string& config, bool dryRun) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  PruneReport report;
  CZipper(path).Prune(dryRun, report);
  for (const std::string& name : report.removed) out_ << (dryRun ? "Would remove: " : "Removed: ") << name << "\n";
  for (const std::string& name : report.failed) err_ << "slctl: couldn't remove " << name << "\n";
  if (!report.failure.empty()) err_ << "slctl: " << report.failure << "\n";
  if (report.removed.empty() && report.failed.empty() && report.failure.empty())
    out_ << "Nothing to remove: every backup set is kept\n";
  return report.failed.empty() && report.failure.empty() ? 0 : 1;
}

int SlCtl::Dates(const std::string& config) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  auto dates = ConfigFile::ReadBackupDates(path);
  std::stable_sort(dates.begin(), dates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [time, result] : dates)
    out_ << std::left << std::setw(12) << time << std::setw(21) << FormatLocalTime(time) << result << "\n";
  return 0;
}

int SlCtl::Archives(const std::string& config) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  std::vector<CArchiveInfo> archives;
  CZipper engine(path);
  engine.FindArchives(archives);
  if (!engine.FailureText().empty()) {
    err_ << "slctl: " << engine.FailureText() << "\n";
    return 1;
  }
  for (const CArchiveInfo& a : archives) out_ << std::right << std::setw(14) << a.size << "  " << a.name << "\n";
  return 0;
}

std::optional<int64_t> SlCtl::DateArgument(const std::string& text) {
  auto seconds = ParseDate(text);
  if (!seconds) err_ << "slctl: " << text << " is not a date (seconds or \"YYYY-MM-DD hh:mm:ss\")\n";
  return seconds;
}

bool SlCtl::ListContents(const std::string& path, FileMap& files) {
  CZipper lister(path);
  lister.ListBackupContents(files);
  if (lister.FailureText().empty()) return true;
  err_ << "slctl: " << lister.FailureText() << "\n";
  return false;
}

int SlCtl::Contents(const std::string& config, const std::string& date) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  auto seconds = DateArgument(date);
  if (!seconds) return 2;
  ProfileFile::Write(path, "Settings", "1181", std::to_string(*seconds));
  FileMap files;
  if (!ListContents(path, files)) return 1;
  for (const auto& [name, info] : files) out_ << FormatLocalTime(info.fileTime) << "  " << name << "\n";
  return 0;
}

int SlCtl::ListAndRestore(const std::string& path, const std::string& dir,
                          OverwritePrompt::Policy policy) {
  FileMap files;
  if (!ListContents(path, files)) return 1;
  OverwritePrompt prompt(policy, in_, out_);
  if (!prompt.Decide(files, dir)) {
    out_ << "Restore cancelled; nothing was restored.\n";
    return 1;
  }
  RunControl control;
  PrepareRunControl(control);
  {
    CZipper engine(path, &control);
    engine.Restore(files);
  }
  return Finish(control.resultText);
}

int SlCtl::RestoreDate(const std::string& config, const std::string& date, const std::string& dir,
                       OverwritePrompt::Policy policy) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  auto seconds = DateArgument(date);
  if (!seconds) return 2;
  // The engine refuses too, but only after the listing and the questions, and
  // the restore keys below must not be written under a running backup.
  if (RunLock::IsHeld(path)) return Finish(kAlreadyRunningText);
  const std::string folder = Absolute(dir);
  ProfileFile::Update(path, [&](ProfileDocument& doc) {
    doc.Set(u"Settings", u"1181", Utf8ToUtf16(std::to_string(*seconds)));
    doc.Set(u"Settings", u"1192", Utf8ToUtf16(folder));
  }, /*create=*/false);
  return ListAndRestore(path, folder, policy);
}

int SlCtl::RestoreArchive(const std::string& config, const std::string& archive,
                          const std::string& dir, OverwritePrompt::Policy policy) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  if (archive.empty() || archive.find('/') != std::string::npos) {
    err_ << "slctl: ARCHIVE is the name of an archive in the target, as `slctl archives` shows it\n";
    return 2;
  }
  // The engine works on a scratch copy and locks that; the configuration's
  // own lock keeps its backups out for the whole restore.
  RunLock::Status status = RunLock::Status::kFailed;
  std::unique_ptr<RunLock> lock = RunLock::TryAcquire(path, &status);
  if (status == RunLock::Status::kBusy) return Finish(kAlreadyRunningText);
  // Key 1200 is never removed once written, so it goes into a scratch copy only.
  const std::string scratch = ConfigurationPath(appFolder_, kTemporaryName);
  auto bytes = ReadFileBytes(path);
  if (!bytes || !WritePrivateFile(scratch, *bytes)) {
    err_ << "slctl: cannot write " << scratch << "\n";
    return 1;
  }
  const std::string folder = Absolute(dir);
  ProfileFile::Update(scratch, [&](ProfileDocument& doc) {
    doc.Set(u"Settings", u"1200", u"1");
    doc.Set(u"Settings", u"1181", Utf8ToUtf16(archive));
    doc.Set(u"Settings", u"1192", Utf8ToUtf16(folder));
  });
  int code = ListAndRestore(scratch, folder, policy);
  const std::string log = LogPath(scratch, true);
  if (auto text = ReadFileBytes(log)) out_ << Summary(*text);
  for (const std::string& file : {scratch, LogPath(scratch, false), log}) ::unlink(file.c_str());
  return code;
}

}  // namespace stowline
