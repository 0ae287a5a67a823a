/*
 * Implements the slctl commands. Run strips the shared flags (--overwrite=, --quiet, the restore
 * selection), checks the argument count and dispatches to one method per command. Each method
 * resolves N through ConfigPathFor, then reads or writes configuration keys through ConfigFile or
 * ProfileFile and hands the work to a CZipper engine. Listing and restoring both read their
 * restore point from key 1181, so that key is written before the engine is built. Runs that report
 * progress get a RunControl from PrepareRunControl, and Finish turns the engine's result text into
 * the exit code.
 */
#include "cli/SlCtl.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <memory>

#include "config/AppFolder.h"
#include "cli/ProgressLine.h"
#include "config/ConfigFile.h"
#include "config/TargetDisk.h"
#include "engine/CZipper.h"
#include "engine/RunLog.h"
#include "platform/AppDirs.h"
#include "platform/FileUtil.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileNumber.h"
#include "platform/RunLock.h"
#include "fsenum/PathMatch.h"
#include "platform/Utf.h"
#include "targets/TargetFactory.h"

namespace stowline {

namespace {

// Accepts 1 to 9 decimal digits without a leading zero, so "0", "007" and "1234567890" are
// refused, and only digits reach ConfigurationPath.
bool IsConfigurationNumber(const std::string& text) {
  return !text.empty() && text.size() < 10 && text[0] != '0' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A relative path is joined to the working directory: "out" with cwd "/tmp" gives "/tmp/out". An
// empty path gives the cwd itself, and if getcwd fails the base is ".".
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[4096];
  std::string cwd = ::getcwd(buffer, sizeof buffer) ? buffer : ".";
  return path.empty() ? cwd : cwd + "/" + path;
}

// The SUMMARY and STATUS blocks of a log.
std::string Summary(const std::string& log) {
  // Prefers the SUMMARY marker and falls back to STATUS. With neither, the whole log is returned.
  size_t at = log.find("--------------- SUMMARY");
  if (at == std::string::npos) at = log.find("--------------- STATUS");
  return at == std::string::npos ? log : log.substr(at);
}

struct CommandHelp {
  const char* name;
  const char* synopsis;
  const char* text;
};

// The order here is the order of the usage listing. FindCommand matches names exactly, so each
// command needs one entry.
const CommandHelp kCommands[] = {
    {"list", "list", "Lists the saved configurations with their type and last result.\n"},
    {"backup", "backup N [--accept-new-disk] [--quiet]",
     "Runs a backup of configuration N, with a progress line on a terminal (a plain line every\n"
     "few seconds otherwise; --quiet: none). A folder target is checked to be on the disk it was\n"
     "on before; --accept-new-disk takes the disk that holds it now instead, once.\n"},
    {"dates", "dates N", "The recorded backup dates of N: seconds, local time and result.\n"},
    {"archives", "archives N", "The archives in N's target, with their sizes.\n"},
    {"contents", "contents N DATE", "The members a restore of that backup date gives back.\n"},
    {"find", "find N PATTERN",
     "Lists, for every backup date of N, the members whose name matches PATTERN (\"*.kdbx\",\n"
     "\"report*.odt\"; a PATTERN with \"/\" is matched against the whole member path), with\n"
     "their size and time, to find the date that holds the copy you want.\n"},
    {"restore", "restore N DATE (DIR | --original) [--path P]... [--include PATTERN]... [--overwrite=ask|all|none]",
     "Restores backup date DATE of N into DIR, or with --original into the folders the files\n"
     "were backed up from. --path restores only the member P (a folder: everything below it),\n"
     "as `contents` names it; --include only the files whose name matches PATTERN; both may be\n"
     "given more than once. --overwrite asks about each existing file on a terminal (the\n"
     "default there); without a terminal the default is none. --quiet: no progress line.\n"},
    {"restore-archive", "restore-archive N ARCHIVE DIR [--path P]... [--include PATTERN]... [--overwrite=...]",
     "Restores directly from one archive of N's target, as `slctl archives` names it.\n"},
    {"create", "create --name NAME --target TARGET [SETTINGS]",
     "Creates a configuration under the next free number, with the desktop program's defaults\n"
     "for every setting not given, and tells the scheduler.\n"},
    {"edit", "edit N SETTINGS", "Changes the given settings of configuration N and tells the scheduler.\n"},
    {"show", "show N", "Prints the settings of N by the names of their options; never the password.\n"},
    {"delete", "delete N", "Deletes configuration N with its logs and tells the scheduler.\n"},
    {"log", "log N [--restore]", "Prints the log of N's last backup, or with --restore of its last restore.\n"},
    {"verify", "verify N [DATE] [--quiet]",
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

// The flag counts anywhere among the arguments, not only right after the command.
bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace

// appFolder_ may come back empty; Run refuses every command but help in that case.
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
  // Only create and edit take settings, so only they append the option list from ConfigOptions.
  if (command == "create" || command == "edit") {
    out << "\n";
    ConfigOptions::PrintHelp(out);
  }
  // help and list get no exit status line.
  if (command != "help" && command != "list")
    out << "\nExit status: 0 on success, 1 when the operation failed, 2 on bad usage.\n";
  return true;
}

std::optional<int64_t> SlCtl::ParseDate(const std::string& text) {
  // Digits with an optional leading minus are taken as seconds. A lone "-" is kept out of this
  // branch, so it falls through to strptime and fails there.
  if (!text.empty() && std::all_of(text.begin() + (text[0] == '-'), text.end(), ::isdigit) &&
      text != "-")
    return ParseProfileNumber(text);
  std::tm t{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &t);
  // The whole text must match the format; trailing characters make it fail.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // -1 lets mktime decide whether daylight saving time applies at that local time.
  t.tm_isdst = -1;
  std::time_t seconds = std::mktime(&t);
  // mktime's error value is refused, so a local time that maps to exactly -1 seconds is refused as
  // well.
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

int SlCtl::Run(const std::vector<std::string>& args) {
  // Help is handled before the application folder check so that it works even without one. No
  // arguments at all prints the usage to the error stream with status 2.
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
    // "help --help" shows the help of help itself; "help restore" shows restore's.
    if (PrintCommandHelp(WantsHelp(rest) ? command : rest[0], out_)) return 0;
    err_ << "slctl: unknown command " << rest[0] << " (see slctl --help)\n";
    return 2;
  }
  // A known command with --help or -h anywhere prints its help instead of running.
  if (FindCommand(command) != nullptr && WantsHelp(rest)) {
    PrintCommandHelp(command, out_);
    return 0;
  }
  // create and edit return before the --overwrite and --quiet handling, so their arguments reach
  // their own option parsing untouched.
  if (command == "create") return Create(rest);
  if (command == "edit") {
    if (rest.empty()) {
      err_ << "slctl: edit needs a configuration number and settings (see slctl help edit)\n";
      return 2;
    }
    return Edit(rest[0], std::vector<std::string>(rest.begin() + 1, rest.end()));
  }
  // Every --overwrite= argument is taken out and the last one wins. 12 is the length of
  // "--overwrite=". An unknown value stops with status 2 before anything runs.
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
  // --quiet and -q are removed at any position and any number of times; quiet_ is set when at
  // least one was there.
  const size_t before = rest.size();
  rest.erase(std::remove_if(rest.begin(), rest.end(), [](const std::string& a) { return a == "--quiet" || a == "-q"; }),
             rest.end());
  quiet_ = rest.size() != before;
  RestoreSelection selection;
  // Only the restore commands take --path, --include and --original out. For any other command
  // those arguments stay and fail the argument count.
  if ((command == "restore" || command == "restore-archive") && !TakeSelection(rest, selection)) return 2;
  auto expect = [&](size_t n) {
    if (rest.size() == n) return true;
    err_ << "slctl: wrong number of arguments for " << command << " (see slctl --help)\n";
    return false;
  };
  if (command == "list") return expect(0) ? List() : 2;
  if (command == "backup") {
    // Only the first --accept-new-disk is removed; a second one leaves two arguments and fails the
    // count.
    const auto accept = std::find(rest.begin(), rest.end(), "--accept-new-disk");
    const bool acceptNewDisk = accept != rest.end();
    if (acceptNewDisk) rest.erase(accept);
    return expect(1) ? Backup(rest[0], acceptNewDisk) : 2;
  }
  if (command == "dates") return expect(1) ? Dates(rest[0]) : 2;
  if (command == "archives") return expect(1) ? Archives(rest[0]) : 2;
  if (command == "contents") return expect(2) ? Contents(rest[0], rest[1]) : 2;
  if (command == "find") return expect(2) ? Find(rest[0], rest[1]) : 2;
  if (command == "restore") {
    // --original replaces DIR, so two positional arguments are expected instead of three.
    if (selection.originalLocation) return expect(2) ? RestoreDate(rest[0], rest[1], "", policy, selection) : 2;
    return expect(3) ? RestoreDate(rest[0], rest[1], rest[2], policy, selection) : 2;
  }
  if (command == "restore-archive") {
    if (selection.originalLocation) return expect(2) ? RestoreArchive(rest[0], rest[1], "", policy, selection) : 2;
    return expect(3) ? RestoreArchive(rest[0], rest[1], rest[2], policy, selection) : 2;
  }
  if (command == "show") return expect(1) ? Show(rest[0]) : 2;
  if (command == "delete") return expect(1) ? Delete(rest[0]) : 2;
  if (command == "log") {
    // --restore is recognised only as the last argument; elsewhere it counts as a positional one.
    const bool restore = !rest.empty() && rest.back() == "--restore";
    if (restore) rest.pop_back();
    return expect(1) ? Log(rest[0], restore) : 2;
  }
  if (command == "prune") {
    // Like --restore, --dry-run counts only in the last position.
    const bool dryRun = !rest.empty() && rest.back() == "--dry-run";
    if (dryRun) rest.pop_back();
    return expect(1) ? Prune(rest[0], dryRun) : 2;
  }
  if (command == "verify") {
    // DATE is optional: one argument verifies every archive, two pass the date on as text.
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

// With --quiet the window callback stays unset, so the engine gets no progress display. The lambda
// captures `control` by reference. Resetting lastLine_ delays the first plain line by five
// seconds.
void SlCtl::PrepareRunControl(RunControl& control) {
  control.stopEvent = &stop_;
  control.textMutex = &textMutex_;
  if (quiet_) return;
  lastLine_ = std::chrono::steady_clock::now();
  control.window = [this, &control](int percent) { ShowProgress(control, percent); };
}

// Called on the engine's thread right after it updated the record.
void SlCtl::ShowProgress(const RunControl& control, int percent) {
  // On a terminal each call redraws the line in place. When there are no figures yet, it shows the
  // status text instead, cut to 67 characters plus "..." and prefixed with the percent padded to
  // three places: 5 gives "[  5%] ".
  std::string line = FormatProgressLine(control.progress);
  if (progress_) {
    if (line.empty()) {
      // Before the run counts anything: what it is doing.
      line = control.statusText;
      if (line.size() > 70) line = line.substr(0, 67) + "...";
      line = "[" + std::string(percent < 10 ? "  " : percent < 100 ? " " : "") + std::to_string(percent) + "%] " + line;
    }
    err_ << "\r\033[K" << line << std::flush;
    return;
  }
  constexpr auto kPlainLineEvery = std::chrono::seconds(5);
  const auto now = std::chrono::steady_clock::now();
  // Without a terminal, only non-empty lines are printed, at most one every five seconds.
  if (line.empty() || now - lastLine_ < kPlainLineEvery) return;
  lastLine_ = now;
  err_ << line << "\n" << std::flush;
}

// Accepts both "--path P" and "--path=P" forms, and the same for --include. "--pathX" matches
// neither. Every other argument is kept in its order. `rest` is replaced only when the whole
// selection parsed and Prepare accepted it.
bool SlCtl::TakeSelection(std::vector<std::string>& rest, RestoreSelection& selection) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (a == "--original") {
      selection.originalLocation = true;
      continue;
    }
    std::vector<std::string>* list = nullptr;
    std::string name;
    for (const auto& [option, target] : {std::pair{"--path", &selection.paths}, std::pair{"--include", &selection.patterns}}) {
      const std::string prefix = std::string(option) + "=";
      if (a == option || a.rfind(prefix, 0) == 0) {
        list = target;
        name = option;
      }
    }
    if (list == nullptr) {
      kept.push_back(a);
      continue;
    }
    if (a == name) {
      // An option with no value after it in the last position stops the parse with status 2.
      if (i + 1 == rest.size()) {
        err_ << "slctl: " << name << " needs a value (see slctl help restore)\n";
        return false;
      }
      list->push_back(rest[++i]);
    } else {
      list->push_back(a.substr(name.size() + 1));
    }
  }
  std::string error;
  if (!selection.Prepare(&error)) {
    err_ << "slctl: " << error << "\n";
    return false;
  }
  rest = std::move(kept);
  return true;
}

// Clears the progress line first so the status starts on a clean line. Status 0 comes only from a
// status beginning with "Success" in any letter case.
int SlCtl::Finish(const std::string& status) {
  if (progress_) err_ << "\r\033[K" << std::flush;
  out_ << "Overall status: " << status << "\n";
  ExplainDisk(status, out_);
  return StartsWithIgnoreAsciiCase(status, "Success") ? 0 : 1;
}

// Lists every .slc file except the scratch copy restore-archive writes. The name comes from key
// 1098, the type from key 1057 (nonzero means incremental), and the last run date is cut to its
// first 16 characters. Rows are sorted by number. A name longer than its column pushes the later
// columns right rather than being cut.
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

// The disk message matches anywhere in the status, but the other-disk status only at its start.
void SlCtl::ExplainDisk(const std::string& status, std::ostream& out) {
  if (status.find(kDiskNotConnected) != std::string::npos)
    out << "The backup disk is not connected.\n";
  else if (status.rfind(TargetDisk::kOtherDiskStatus, 0) == 0)
    out << "The target folder is on another disk than before; slctl backup N --accept-new-disk\n"
           "backs up to that disk from now on.\n";
}

// A target whose disk is not connected is refused, so an empty mount point never becomes the
// remembered disk. Remember failing also returns false, and Backup then stops with status 1.
bool SlCtl::AcceptTargetDisk(const std::string& path, const std::string& target) {
  // An empty mount point is never accepted for the disk that belongs there.
  if (TargetDisk::Check(path, target) == TargetDisk::State::kNotConnected) {
    err_ << "slctl: " << target << ": " << kDiskNotConnected << "; it stays the disk the target is on\n";
    return false;
  }
  if (TargetDisk::Remember(path, target)) return true;
  err_ << "slctl: note: " << target << " cannot be reached; its first backup remembers its disk\n";
  return false;
}

int SlCtl::Backup(const std::string& config, bool acceptNewDisk) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  // --accept-new-disk only acts when key 1170 says the target is a folder; for any other target it
  // is ignored.
  if (acceptNewDisk && ConfigFile::ReadNumber(path, 1170, 0).value == kTargetFolder &&
      !AcceptTargetDisk(path, ConfigFile::ReadText(path, 1105)))
    return 1;
  RunControl control;
  PrepareRunControl(control);
  {
    // The engine is scoped so that it is destroyed before Finish prints the result.
    CZipper engine(path, &control);
    engine.Backup();
  }
  // The retry note is appended to a failed result, so the exit status stays 1.
  if (!control.succeeded && ConfigFile::WillBeRetried(path, control.resultText))
    return Finish(control.resultText + " - will be retried at the next check");
  return Finish(control.resultText);
}

// Removed names go to standard output and failures to the error stream. The exit status is 1 when
// any archive could not be removed or the prune reported a failure, even if others were removed.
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
  // stable_sort keeps dates with equal seconds in the order the file lists them.
  std::stable_sort(dates.begin(), dates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [time, result] : dates)
    out_ << std::left << std::setw(12) << time << std::setw(21) << FormatLocalTime(time) << result << "\n";
  // The dates are the configuration's own; their archives may be out of reach.
  if (ConfigFile::ReadNumber(path, 1170, 0).value == kTargetFolder) {
    const std::string target = ConfigFile::ReadText(path, 1105);
    if (TargetDisk::Check(path, target) == TargetDisk::State::kNotConnected)
      err_ << "slctl: note: " << target << ": " << kDiskNotConnected << "\n";
  }
  return 0;
}

int SlCtl::Archives(const std::string& config) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  std::vector<CArchiveInfo> archives;
  CZipper engine(path);
  engine.FindArchives(archives);
  // On a failure no archives are printed, and the disk explanation goes to the error stream with
  // the message.
  if (!engine.FailureText().empty()) {
    err_ << "slctl: " << engine.FailureText() << "\n";
    ExplainDisk(engine.FailureText(), err_);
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
  ExplainDisk(lister.FailureText(), err_);
  return false;
}

int SlCtl::Contents(const std::string& config, const std::string& date) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  auto seconds = DateArgument(date);
  if (!seconds) return 2;
  // The requested date stays written in key 1181 after the command, since the listing reads it
  // from there.
  ProfileFile::Write(path, "Settings", "1181", std::to_string(*seconds));
  FileMap files;
  if (!ListContents(path, files)) return 1;
  for (const auto& [name, info] : files) out_ << FormatLocalTime(info.fileTime) << "  " << name << "\n";
  return 0;
}

// Walks the successful backup dates oldest first, lists each one and prints the members whose leaf
// name, or whole path when the pattern holds "/", matches. Each date's header appears once and
// only when it has a match. The first failed listing ends the walk.
int SlCtl::Find(const std::string& config, const std::string& pattern) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  if (pattern.empty()) {
    err_ << "slctl: find needs a name pattern such as \"*.kdbx\"\n";
    return 2;
  }
  const bool wholePath = pattern.find('/') != std::string::npos;
  auto dates = ConfigFile::ReadBackupDates(path);
  std::stable_sort(dates.begin(), dates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The listing reads the restore point from the configuration; the user's own comes back after.
  const std::optional<std::string> restorePoint = ProfileFile::Read(path, "Settings", "1181");
  bool found = false, listed = true;
  for (const auto& [time, result] : dates) {
    if (!StartsWithIgnoreAsciiCase(result, "Success")) continue;
    ProfileFile::Write(path, "Settings", "1181", std::to_string(time));
    FileMap files;
    if (!(listed = ListContents(path, files))) break;
    bool header = false;
    for (const auto& [name, info] : files) {
      const size_t slash = name.rfind('/');
      const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
      if (!PathMatchSpec(wholePath ? name : leaf, pattern)) continue;
      if (!header) out_ << FormatLocalTime(time) << "  (" << time << ")\n";
      header = found = true;
      out_ << std::right << std::setw(15) << GroupedNumber(info.size) << "  " << FormatLocalTime(info.fileTime) << "  "
           << name << "\n";
    }
  }
  // The user's earlier restore point is written back even after a failed listing. If there was
  // none, the last date tried stays in key 1181.
  if (restorePoint) ProfileFile::Write(path, "Settings", "1181", *restorePoint);
  if (!listed) return 1;
  if (!found) {
    err_ << "slctl: no file of any backup date of " << config << " matches " << pattern << "\n";
    return 1;
  }
  return 0;
}

// A first engine lists the restore date and gives the original location; it is scoped so that it
// is gone before the restoring engine is built. The list is narrowed to the selection, the prompt
// may drop files or cancel, and only then does the restore run.
int SlCtl::ListAndRestore(const std::string& path, const std::string& dir, OverwritePrompt::Policy policy,
                          const RestoreSelection& selection) {
  FileMap files;
  std::string folder = dir;
  {
    CZipper lister(path);
    lister.ListBackupContents(files);
    if (!lister.FailureText().empty()) {
      err_ << "slctl: " << lister.FailureText() << "\n";
      return 1;
    }
    if (selection.originalLocation) folder = lister.OriginalLocation();
  }
  if (!selection.All()) {
    // Erasing inside the loop uses erase's return value so the iterator stays valid.
    for (auto it = files.begin(); it != files.end();) it = selection.Selects(it->first) ? std::next(it) : files.erase(it);
    if (files.empty()) {
      err_ << "slctl: no file of that backup date matches the selection; nothing was restored\n";
      return 1;
    }
  }
  if (selection.originalLocation) out_ << "Restoring to the original location " << folder << "\n";
  OverwritePrompt prompt(policy, in_, out_);
  if (!prompt.Decide(files, folder)) {
    out_ << "Restore cancelled; nothing was restored.\n";
    return 1;
  }
  RunControl control;
  PrepareRunControl(control);
  {
    CZipper engine(path, &control);
    engine.Restore(files, selection);
  }
  return Finish(control.resultText);
}

int SlCtl::RestoreDate(const std::string& config, const std::string& date, const std::string& dir,
                       OverwritePrompt::Policy policy, const RestoreSelection& selection) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  auto seconds = DateArgument(date);
  if (!seconds) return 2;
  // The engine refuses too, but only after the listing and the questions, and
  // the restore keys below must not be written under a running backup.
  if (RunLock::IsHeld(path)) return Finish(kAlreadyRunningText);
  // An empty folder means the original location; ListAndRestore takes it from the listing, and key
  // 1192 is then left as it was.
  const std::string folder = selection.originalLocation ? std::string() : Absolute(dir);
  ProfileFile::Update(path, [&](ProfileDocument& doc) {
    doc.Set(u"Settings", u"1181", Utf8ToUtf16(std::to_string(*seconds)));
    if (!folder.empty()) doc.Set(u"Settings", u"1192", Utf8ToUtf16(folder));
  }, /*create=*/false);
  return ListAndRestore(path, folder, policy, selection);
}

int SlCtl::RestoreArchive(const std::string& config, const std::string& archive,
                          const std::string& dir, OverwritePrompt::Policy policy,
                          const RestoreSelection& selection) {
  const std::string path = ConfigPathFor(config);
  if (path.empty()) return 1;
  // A name containing "/" is refused so only a plain name in the target is used.
  if (archive.empty() || archive.find('/') != std::string::npos) {
    err_ << "slctl: ARCHIVE is the name of an archive in the target, as `slctl archives` shows it\n";
    return 2;
  }
  // The engine works on a scratch copy and locks that; the configuration's
  // own lock keeps its backups out for the whole restore.
  RunLock::Status status = RunLock::Status::kFailed;
  // The lock lives until the function returns. Only kBusy stops the command; any other status goes
  // on.
  std::unique_ptr<RunLock> lock = RunLock::TryAcquire(path, &status);
  if (status == RunLock::Status::kBusy) return Finish(kAlreadyRunningText);
  // Key 1200 is never removed once written, so it goes into a scratch copy only.
  const std::string scratch = ConfigurationPath(appFolder_, kTemporaryName);
  // The scratch copy gets key 1200 and the archive name in key 1181, so the configuration itself
  // keeps neither.
  auto bytes = ReadFileBytes(path);
  if (!bytes || !WritePrivateFile(scratch, *bytes)) {
    err_ << "slctl: cannot write " << scratch << "\n";
    return 1;
  }
  const std::string folder = selection.originalLocation ? std::string() : Absolute(dir);
  ProfileFile::Update(scratch, [&](ProfileDocument& doc) {
    doc.Set(u"Settings", u"1200", u"1");
    doc.Set(u"Settings", u"1181", Utf8ToUtf16(archive));
    if (!folder.empty()) doc.Set(u"Settings", u"1192", Utf8ToUtf16(folder));
  });
  int code = ListAndRestore(scratch, folder, policy, selection);
  const std::string log = LogPath(scratch, true);
  // Prints the SUMMARY or STATUS part of the scratch copy's log, then deletes the scratch copy and
  // both of its logs, whatever the restore's result.
  if (auto text = ReadFileBytes(log)) out_ << Summary(*text);
  for (const std::string& file : {scratch, LogPath(scratch, false), log}) ::unlink(file.c_str());
  return code;
}

}  // namespace stowline
