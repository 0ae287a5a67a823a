/*
 * Turns command-line options into changes of a BackupConfiguration, and turns a configuration back
 * into readable "setting: value" lines. Apply splits each argument into an option and a value, and
 * hands them to ApplyOne. The value comes from after "=" or from the next argument. ApplyOne
 * checks the value with the small parsers of the anonymous namespace and writes the matching
 * fields; SetTarget handles the --target forms. The password choice, password file, URL user and
 * target flag stay in the ConfigOptions object after Apply. Show prints settings under the names
 * their options use.
 */
#include "cli/ConfigOptions.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "engine/RunLog.h"
#include "platform/ProfileFile.h"
#include "platform/Utf.h"
#include "targets/FtpLocation.h"
#include "targets/TargetFactory.h"

namespace stowline {

namespace {

// Index order is the slot order of config.weekdays: ParseDays stores a name's index there, sun 0
// to sat 6, and DayList prints names back by the same index.
constexpr std::array<const char*, 7> kWeekdays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
// A unit's position is what --age-unit stores in config.ageUnit and what Show maps back, so the
// order must not change: seconds is 0, years 7.
constexpr std::array<const char*, 8> kAgeUnits = {"seconds", "minutes", "hours",    "days",
                                                  "weeks",   "months",  "quarters", "years"};
// Same rule as the age units: the index is stored in config.sizeUnit, bytes 0 to gb 3.
constexpr std::array<const char*, 4> kSizeUnits = {"bytes", "kb", "mb", "gb"};
// The largest number the desktop program's number fields take.
constexpr int64_t kMaxCount = 999999;
// Limit of --name in UTF-16 units, enforced by StorableText; PrintHelp states the same 100.
constexpr size_t kMaxNameUnits = 100;

// Options that never take a value. Apply does not offer them the next argument, and ApplyOne
// rejects them when written as "--flag=value".
const std::set<std::string> kFlags = {"--full", "--incremental", "--password-stdin", "--password-prompt",
                                      "--no-password", "--clear-sources"};

// Lowercases ASCII letters byte by byte; the unsigned char cast keeps bytes above 127 from
// reaching tolower as negative values.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Makes a path absolute against the working directory: "" and "." become the directory itself, and
// "docs/" run in /work becomes "/work/docs". Trailing slashes are trimmed, except for a lone "/".
// "." and ".." parts inside the path are kept as written. If getcwd fails, "." is used as the
// base.
std::string Absolute(const std::string& path) {
  std::string out = path;
  if (out.empty() || out[0] != '/') {
    char buffer[4096];
    std::string cwd = ::getcwd(buffer, sizeof buffer) ? buffer : ".";
    out = out.empty() || out == "." ? cwd : cwd + "/" + out;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Parses a plain decimal count no larger than `max`. Signs, spaces, any other non-digit and the
// empty string fail. More than 18 digits fail before stoll runs, and 18 nines is below INT64_MAX,
// so stoll is never asked to overflow. Count("3", 3) gives 3; Count("4", 3) gives nullopt.
std::optional<int64_t> Count(const std::string& text, int64_t max) {
  if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) return std::nullopt;
  int64_t value = std::stoll(text);
  if (value > max) return std::nullopt;
  return value;
}

// Index of `text` in `names`, compared without case; -1 when absent.
template <size_t N>
int IndexOf(const std::array<const char*, N>& names, const std::string& text) {
  // The stored names are lowercase, so lowering `text` alone makes the match ignore case: "MON"
  // finds index 1 in kWeekdays.
  for (size_t i = 0; i < N; ++i)
    if (Lower(text) == names[i]) return static_cast<int>(i);
  return -1;
}

// Joins names for an error message, with commas between and "or" before the last: kSizeUnits gives
// "bytes, kb, mb or gb".
template <size_t N>
std::string Choices(const std::array<const char*, N>& names) {
  std::string out;
  for (size_t i = 0; i < N; ++i) out += (i ? (i + 1 == N ? " or " : ", ") : "") + std::string(names[i]);
  return out;
}

// Three radio buttons, each stored as its own flag: sets the named one.
bool ChooseOne(const std::string& value, const std::array<const char*, 3>& names,
               const std::array<int64_t*, 3>& flags) {
  const int chosen = IndexOf(names, value);
  if (chosen < 0) return false;
  // Exactly one flag ends up 1 and the other two 0, so an earlier choice is cleared; an unknown
  // value returns above and leaves all three untouched.
  for (int i = 0; i < 3; ++i) *flags[i] = i == chosen;
  return true;
}

// Seconds, or a local "YYYY-MM-DD[ hh:mm[:ss]]".
std::optional<int64_t> Moment(const std::string& text) {
  // A pure digit string is taken as seconds, so "0" is a moment, not a date; any other text is
  // tried against the formats from longest to shortest.
  if (auto seconds = Count(text, INT64_MAX / 2)) return seconds;
  for (const char* format : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
    std::tm t{};
    const char* end = ::strptime(text.c_str(), format, &t);
    // strptime must consume the whole text: "YYYY-MM-DD hh:mm" fails the seconds format, because
    // strptime finds no ":ss", and then matches the second one.
    if (end == nullptr || *end != '\0') continue;
    // -1 lets mktime decide from the local zone whether daylight saving applies to that date, so
    // the text is read as local wall-clock time.
    t.tm_isdst = -1;
    std::time_t seconds = std::mktime(&t);
    // mktime gives -1 for a time it cannot represent, and that format then counts as failed.
    if (seconds != static_cast<std::time_t>(-1)) return seconds;
  }
  return std::nullopt;
}

// Keeps the first 16 characters of FormatLocalTime's text, the length of the "YYYY-MM-DD hh:mm"
// form that --start accepts.
std::string LocalMinute(int64_t seconds) { return FormatLocalTime(seconds).substr(0, 16); }

// Tri-state attribute filter: 0 without the attribute, 1 with it, 2 either.
std::optional<int64_t> Attribute(const std::string& text) {
  // Case is ignored, so "YES" gives 1 and "Any" gives 2.
  const std::string t = Lower(text);
  if (t == "no") return 0;
  if (t == "yes") return 1;
  if (t == "any") return 2;
  return std::nullopt;
}

// Inverse of Attribute for Show; any stored value other than 0 and 1 prints as "any".
const char* AttributeText(int64_t value) { return value == 0 ? "no" : value == 1 ? "yes" : "any"; }

// Ties an --attr-* option to the field it sets through a pointer to member, so one table drives
// both ApplyOne's parsing and Show's printing.
struct AttributeOption {
  const char* option;
  int64_t BackupConfiguration::*field;
};
// Show prints each row under its option name without the leading "--", so one added row here
// brings both an option and a show line.
const AttributeOption kAttributes[] = {
    {"--attr-archive", &BackupConfiguration::attrArchive},
    {"--attr-hidden", &BackupConfiguration::attrHidden},
    {"--attr-readonly", &BackupConfiguration::attrReadOnly},
    {"--attr-compressed", &BackupConfiguration::attrCompressed},
    {"--attr-system", &BackupConfiguration::attrSystem},
};

// A value must come back from the file as it went in: one line, short
// enough for the readers' buffer.
bool StorableText(const std::string& what, const std::string& text, size_t maxUnits, std::string& error) {
  // Control characters are checked first, so a value with a line break gets this message even when
  // it is also too long.
  if (HasControlCharacter(text)) {
    error = what + " must not contain control characters (line breaks, tabs)";
    return false;
  }
  // Length is counted in UTF-16 units, not bytes: an accented Latin letter counts as one, a
  // character outside the Basic Multilingual Plane as two.
  if (Utf8ToUtf16(text).size() > maxUnits) {
    error = what + " is longer than " + std::to_string(maxUnits) + " characters";
    return false;
  }
  return true;
}

// Renders the set flags as a comma list: names for weekdays, 1-based numbers for month days.
// Weekday flags 1 and 5 give "mon,fri"; month flags 0 and 14 give "1,15". When no flag is set the
// result is "none", which ParseDays reads back as an empty list.
std::string DayList(const int64_t* flags, size_t n, bool weekdays) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (!flags[i]) continue;
    if (!out.empty()) out += ",";
    out += weekdays ? std::string(kWeekdays[i]) : std::to_string(i + 1);
  }
  return out.empty() ? "none" : out;
}

// Reads a comma list into 0-based day indexes, the inverse of DayList. "none" in any case gives an
// empty list and succeeds; any other text that yields no day fails. "mon,fri" gives {1, 5};
// "1,15,31" gives {0, 14, 30}.
bool ParseDays(const std::string& text, bool weekdays, std::vector<int>& days) {
  days.clear();
  if (Lower(text) == "none") return true;
  size_t start = 0;
  // `<=` lets the text after the last comma be read as an item, so an empty item, as in "mon," or
  // ",", reaches the checks below and fails.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(start, comma - start);
    int day = -1;
    if (weekdays) {
      // Only the first three letters are compared, so "monday" and "Mon" both give 1; items
      // shorter than three letters are refused.
      day = IndexOf(kWeekdays, item.substr(0, 3));
      if (item.size() < 3) day = -1;
    } else if (auto n = Count(item, 31); n && *n >= 1) {
      day = static_cast<int>(*n) - 1;
    }
    if (day < 0) return false;
    days.push_back(day);
    // After the last item comma equals text.size(), so start passes the end and the loop stops.
    start = comma + 1;
  }
  return !days.empty();
}

}  // namespace

// Walks the arguments once, left to right, so a later option overrides an earlier one for the same
// setting. Every argument must begin with "--". For an option outside kFlags written without "=",
// the next argument is offered as its value. Apply skips that argument only when ApplyOne reports
// it used. {"--name", "Daily", "--full"} sets the name to "Daily" and then selects a full backup.
bool ConfigOptions::Apply(const std::vector<std::string>& args, BackupConfiguration& config, std::time_t now,
                          std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      error = "unexpected argument " + arg;
      return false;
    }
    size_t eq = arg.find('=');
    const std::string option = arg.substr(0, eq);
    std::string inlineValue = eq == std::string::npos ? "" : arg.substr(eq + 1);
    const std::string* value = nullptr;
    // value stays null for a flag or for an option that is the last argument; ApplyOne turns the
    // latter into a "needs a value" error.
    if (eq != std::string::npos) value = &inlineValue;
    else if (!kFlags.count(option) && i + 1 < args.size()) value = &args[i + 1];
    bool usedValue = false;
    if (!ApplyOne(option, value, config, now, error, usedValue)) return false;
    // An inline value belongs to this argument, so the following one is not skipped.
    if (usedValue && eq == std::string::npos) ++i;
  }
  return true;
}

// Handles one option with its value, or with null when none was given. It sets usedValue once a
// value is consumed, and fills `error` on any refusal. Options that earlier calls applied stay
// applied.
bool ConfigOptions::ApplyOne(const std::string& option, const std::string* value,
                             BackupConfiguration& config, std::time_t now, std::string& error,
                             bool& usedValue) {
  // Any option beginning with "--pass" other than the three named is refused here, before the
  // unknown-option check, so "--password=x" or "--pass x" get this message. --no-password does not
  // begin with "--pass" and reaches the flag branch.
  if (option.rfind("--pass", 0) == 0 && option != "--password-stdin" && option != "--password-file" &&
      option != "--password-prompt") {
    error = "a password is never taken from the command line: use --password-prompt, --password-stdin "
            "or --password-file";
    return false;
  }
  // Apply never offers a flag the next argument, so a non-null value here can only come from
  // "--full=..." and the like.
  if (kFlags.count(option)) {
    if (value != nullptr) {
      error = option + " takes no value";
      return false;
    }
    if (option == "--full" || option == "--incremental") {
      // Both fields are written together, so exactly one of them is set after either flag.
      config.full = option == "--full";
      config.incremental = option == "--incremental";
    } else if (option == "--password-stdin") {
      passwordSource_ = PasswordSource::kStdin;
    } else if (option == "--password-prompt") {
      passwordSource_ = PasswordSource::kPrompt;
    } else if (option == "--no-password") {
      passwordSource_ = PasswordSource::kNone;
    } else if (option == "--clear-sources") {
      config.selection.clear();
    }
    return true;
  }
  if (value == nullptr) {
    error = option + " needs a value";
    return false;
  }
  // Set before the value is checked, so the consumed argument counts as used even when it is
  // refused; the false return stops Apply in that case.
  usedValue = true;
  const std::string& v = *value;
  // Builds the uniform error "--opt takes X, not "v"" and returns false, so each branch can simply
  // return bad(...).
  auto bad = [&](const std::string& expected) {
    error = option + " takes " + expected + ", not \"" + v + "\"";
    return false;
  };
  // Shared handling of switchable filters. "off" in any case clears the flag and keeps the stored
  // value. Any other text goes to `set`, which parses and stores it; the flag becomes 1 only when
  // that succeeds. "--older off" thus leaves olderCount as it was.
  auto onOff = [&](int64_t& flag, const std::string& what, const std::function<bool()>& set) {
    if (Lower(v) == "off") {
      flag = 0;
      return true;
    }
    if (!set()) return bad(what + " or off");
    flag = 1;
    return true;
  };

  if (option == "--name") {
    if (!StorableText("the name", v, kMaxNameUnits, error)) return false;
    config.name = v;
  } else if (option == "--source" || option == "--source-no-subfolders" || option == "--remove-source") {
    // The path is made absolute before its length and "=" are checked, so the key stored in
    // selection is the full path, the same key --remove-source must match.
    const std::string path = Absolute(v);
    if (!StorableText("a source path", path, ProfileFile::kMaxValueUnits, error)) return false;
    if (path.find('=') != std::string::npos) {
      error = "a source path must not contain \"=\" (" + path + ")";
      return false;
    }
    if (option == "--remove-source") {
      // erase returns the number of removed keys, so 0 means this absolute path was not a source.
      // Removal does not require the path to exist on disk.
      if (!config.selection.erase(path)) {
        error = path + " is not a source of this configuration";
        return false;
      }
      return true;
    }
    // Only adding requires the path to exist at this moment.
    if (::access(path.c_str(), F_OK) != 0) {
      error = "there is no file or folder " + path;
      return false;
    }
    // 3 marks a source with subfolders and 2 one without, the values Show tells apart. Adding a
    // path that is already a source replaces its kind.
    config.selection[path] = option == "--source" ? 3 : 2;
  } else if (option == "--target") {
    return SetTarget(v, config, error);
  } else if (option == "--user") {
    if (!StorableText("the user name", v, ProfileFile::kMaxValueUnits, error)) return false;
    userGiven_ = true;
    config.userName = v;
  } else if (option == "--password-file") {
    // Only the path is recorded; no file is opened during Apply.
    passwordSource_ = PasswordSource::kFile;
    passwordFile_ = v;
  } else if (option == "--pattern") {
    // An empty pattern, or one that contains "/", is refused before the length check.
    if (v.empty() || v.find('/') != std::string::npos) return bad("an archive name pattern without \"/\"");
    if (!StorableText("the pattern", v, ProfileFile::kMaxValueUnits, error)) return false;
    config.pattern = v;
  } else if (option == "--compression") {
    // Levels 0 to 3. hasCompression marks that a level was given, so Show prints the number
    // instead of "default".
    auto level = Count(v, 3);
    if (!level) return bad("0, 1, 2 or 3");
    config.compression = *level;
    config.hasCompression = true;
  } else if (option == "--full-every" || option == "--keep-sets" || option == "--keep-days") {
    // All three share the 0..999999 range; the error text names sets or days and the meaning of 0
    // for the given option. hasRetention is set whichever of them is given.
    auto count = Count(v, kMaxCount);
    if (!count) return bad("a number of " + std::string(option == "--keep-sets" ? "sets" : "days") + " (0: " +
                           (option == "--full-every" ? "never" : option == "--keep-sets" ? "all" : "no limit") + ")");
    config.hasRetention = true;
    (option == "--full-every" ? config.fullEvery : option == "--keep-sets" ? config.keepSets : config.keepDays) =
        *count;
  } else if (option == "--schedule") {
    // Sets one of daily, weekly and monthly and clears the other two; the weekday and month-day
    // lists stay as they are.
    if (!ChooseOne(v, {"daily", "weekly", "monthly"}, {&config.daily, &config.weekly, &config.monthly}))
      return bad("daily, weekly or monthly");
  } else if (option == "--weekdays" || option == "--monthdays") {
    const bool week = option == "--weekdays";
    std::vector<int> days;
    if (!ParseDays(v, week, days))
      return bad(week ? "weekdays such as mon,wed,fri (sun to sat) or none" : "days such as 1,15,31 or none");
    // The list is replaced, not merged: "--weekdays mon" after "--weekdays fri" leaves only
    // monday, and "none" clears every day.
    if (week) config.weekdays.fill(0);
    else config.monthDays.fill(0);
    for (int d : days) (week ? config.weekdays[d] : config.monthDays[d]) = 1;
  } else if (option == "--at") {
    std::tm t{};
    const char* end = ::strptime(v.c_str(), "%H:%M", &t);
    // strptime alone would accept "7:30"; the size test demands two-digit fields, so only "07:30"
    // passes.
    if (end == nullptr || *end != '\0' || v.size() != 5) return bad("a time HH:MM");
    // The time of the start date, as the desktop program's hour field sets it.
    std::time_t start = config.startTime ? config.startTime : now;
    // Keeps the date of config.startTime, or of `now` when startTime is 0, and replaces its hour
    // and minute, with seconds set to 0. A start at 2:15 given --at 09:30 moves to 9:30 of the
    // same local day.
    std::tm local{};
    localtime_r(&start, &local);
    local.tm_hour = t.tm_hour;
    local.tm_min = t.tm_min;
    local.tm_sec = 0;
    // -1 makes mktime decide daylight saving for the new time instead of reusing the old time's
    // setting, which could shift the result by an hour.
    local.tm_isdst = -1;
    config.startTime = std::mktime(&local);
  } else if (option == "--start") {
    // --start replaces the whole moment, including a time an earlier --at set; --at given after
    // --start changes only the time.
    auto moment = Moment(v);
    if (!moment) return bad("a date \"YYYY-MM-DD hh:mm\" or seconds");
    config.startTime = *moment;
  } else if (option == "--include" || option == "--exclude") {
    if (!StorableText("a pattern list", v, ProfileFile::kMaxValueUnits, error)) return false;
    (option == "--include" ? config.includePatterns : config.excludePatterns) = v;
  } else if (option == "--date-kind") {
    // Exactly one of the three date-kind fields ends up 1.
    if (!ChooseOne(v, {"creation", "write", "access"},
                   {&config.dateCreation, &config.dateLastWrite, &config.dateLastAccess}))
      return bad("creation, write or access");
  } else if (option == "--after" || option == "--before") {
    const bool after = option == "--after";
    // The date is stored in afterDate or beforeDate only when Moment parses it; "off" clears the
    // flag and keeps the stored date.
    return onOff(after ? config.after : config.before, "a date \"YYYY-MM-DD[ hh:mm[:ss]]\" or seconds", [&] {
      auto moment = Moment(v);
      if (moment) (after ? config.afterDate : config.beforeDate) = *moment;
      return moment.has_value();
    });
  } else if (option == "--older" || option == "--newer" || option == "--more-than" || option == "--less-than") {
    // Picks the flag and its value field through pointers to member, so one onOff call serves all
    // four filters; ages and sizes share the 0..999999 range.
    int64_t BackupConfiguration::*flag = option == "--older" ? &BackupConfiguration::olderThan
                                        : option == "--newer" ? &BackupConfiguration::newerThan
                                        : option == "--more-than" ? &BackupConfiguration::moreThan
                                                                  : &BackupConfiguration::lessThan;
    int64_t BackupConfiguration::*count = option == "--older" ? &BackupConfiguration::olderCount
                                         : option == "--newer" ? &BackupConfiguration::newerCount
                                         : option == "--more-than" ? &BackupConfiguration::moreSize
                                                                   : &BackupConfiguration::lessSize;
    return onOff(config.*flag, "a number from 0 to 999999", [&] {
      auto n = Count(v, kMaxCount);
      if (n) config.*count = *n;
      return n.has_value();
    });
  } else if (option == "--age-unit") {
    // Stores the unit's index in kAgeUnits, without regard to case: "Days" gives 3.
    int unit = IndexOf(kAgeUnits, v);
    if (unit < 0) return bad(Choices(kAgeUnits));
    config.ageUnit = unit;
  } else if (option == "--size-unit") {
    // Stores the index in kSizeUnits: "MB" gives 2.
    int unit = IndexOf(kSizeUnits, v);
    if (unit < 0) return bad(Choices(kSizeUnits));
    config.sizeUnit = unit;
  } else if (option == "--select-with-subfolders") {
    const std::string t = Lower(v);
    if (t != "yes" && t != "no") return bad("yes or no");
    config.selectWithSubdirectories = t == "yes";
  } else if (option == "--restore-folder") {
    // An empty value stays empty instead of becoming the working directory, which Absolute would
    // make of it.
    const std::string path = v.empty() ? v : Absolute(v);
    if (!StorableText("the restore folder", path, ProfileFile::kMaxValueUnits, error)) return false;
    config.restoreTarget = path;
  } else {
    // Options not matched above are looked up in kAttributes; only when no row matches is the
    // option reported as unknown.
    for (const AttributeOption& a : kAttributes) {
      if (option != a.option) continue;
      auto state = Attribute(v);
      if (!state) return bad("yes, no or any");
      config.*a.field = *state;
      return true;
    }
    error = "unknown option " + option;
    return false;
  }
  return true;
}

bool ConfigOptions::SetTarget(const std::string& text, BackupConfiguration& c, std::string& error) {
  targetGiven_ = true;
  if (StartsWithIgnoreAsciiCase(text, "ftp://")) {
    std::string rest = text.substr(6);
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string folder = slash == std::string::npos ? "" : rest.substr(slash);
    // The last "@" separates user from host, so a user name that itself contains "@" stays whole.
    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
      urlUser_ = authority.substr(0, at);
      authority.erase(0, at + 1);
    }
    FtpServerAddress address;
    if (!ParseFtpHost(authority, address)) {
      error = "--target: \"" + authority + "\" is not a server name with an optional :port";
      return false;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A bare "/" stands for the server's root, which is stored as the host alone.
    if (folder == "/") folder.clear();
    if (!folder.empty() && !IsUsableFtpPath(folder)) {
      error = "--target: the server folder must not contain control characters";
      return false;
    }
    // The form the desktop program's FTP browser gives: "host[:port]/dir".
    c.targetKind = kTargetFtp;
    c.targetDirectory = authority + folder;
    // A non-empty urlUser_ replaces the configuration's user name.
    if (!urlUser_.empty()) c.userName = urlUser_;
  } else if (StartsWithIgnoreAsciiCase(text, "rclone:")) {
    // "rclone:remote:path": any remote of the user's rclone configuration.
    std::string location = text.substr(7);
    // An empty location, one starting with "-", or one with control characters is refused.
    if (location.empty() || location[0] == '-' || HasControlCharacter(location)) {
      error = "--target: an rclone remote is written rclone:remote:path/in/remote";
      return false;
    }
    c.targetKind = kTargetRclone;
    c.targetDirectory = location;
  } else if (StartsWithIgnoreAsciiCase(text, "mega:")) {
    std::string folder = text.substr(5);
    // The cloud folder must be absolute: "mega:Backups" fails and "mega:/Backups" passes.
    if (folder.empty() || folder[0] != '/') {
      error = "--target: a cloud folder is written mega:/Folder/Subfolder";
      return false;
    }
    c.targetKind = kTargetCloud;
    c.targetDirectory = folder;
  } else {
    if (text.empty()) {
      error = "--target needs a folder, ftp://user@host[:port]/dir, mega:/folder or rclone:remote:path";
      return false;
    }
    c.targetKind = kTargetFolder;
    // Any other text is a local path made absolute; unlike --source, it need not exist yet.
    c.targetDirectory = Absolute(text);
  }
  return StorableText("the target", c.targetDirectory, ProfileFile::kMaxValueUnits, error);
}

// Requires only a name and a target; sources, schedule and filters are not checked here.
bool ConfigOptions::Check(const BackupConfiguration& config, std::string& error) {
  if (config.name.empty()) {
    error = "a configuration needs a name (--name)";
    return false;
  }
  if (config.targetDirectory.empty()) {
    error = "a configuration needs a target (--target)";
    return false;
  }
  return true;
}

// Prints one line per setting, named as its option without "--". The target gets back the prefix
// of its kind, and choice groups print the member that is set. Passwords appear only as "(set)" or
// "(none)".
void ConfigOptions::Show(const BackupConfiguration& c, std::ostream& out) {
  auto line = [&out](const char* option, const std::string& value) { out << option << ": " << value << "\n"; };
  // A switched-off filter still shows its stored value in parentheses, such as "off (30)", because
  // "off" keeps the value.
  auto onOff = [](int64_t flag, const std::string& value) { return flag ? value : "off (" + value + ")"; };
  line("name", c.name);
  line("type", c.incremental ? "incremental" : "full");
  line("pattern", c.pattern);
  std::string target = c.targetDirectory;
  // targetDirectory holds no kind prefix, so the prefix is added here to print the form --target
  // takes; folders print as stored.
  if (c.targetKind == kTargetFtp) target = "ftp://" + target;
  else if (c.targetKind == kTargetCloud) target = "mega:" + target;
  else if (c.targetKind == kTargetRclone) target = "rclone:" + target;
  line("target", target);
  line("user", c.userName);
  line("password", c.password.empty() ? "(none)" : "(set)");
  line("compression", c.hasCompression ? std::to_string(c.compression) : "default");
  line("full-every", std::to_string(c.fullEvery) + (c.fullEvery ? " days" : " (never)"));
  line("keep-sets", std::to_string(c.keepSets) + (c.keepSets ? "" : " (all)"));
  line("keep-days", std::to_string(c.keepDays) + (c.keepDays ? " days" : " (no limit)"));
  // weekly wins over daily, and monthly is printed when neither flag is set.
  line("schedule", c.weekly ? "weekly" : c.daily ? "daily" : "monthly");
  line("at", FormatLocalTime(c.startTime).substr(11, 5));
  line("start", LocalMinute(c.startTime));
  line("weekdays", DayList(c.weekdays.data(), 7, true));
  line("monthdays", DayList(c.monthDays.data(), 31, false));
  // Sources print in the selection's iteration order; any value other than 3 prints as
  // source-no-subfolders.
  for (const auto& [path, value] : c.selection) line(value == 3 ? "source" : "source-no-subfolders", path);
  line("select-with-subfolders", c.selectWithSubdirectories ? "yes" : "no");
  line("include", c.includePatterns);
  line("exclude", c.excludePatterns);
  // write wins over creation, and access is printed when neither is set.
  line("date-kind", c.dateLastWrite ? "write" : c.dateCreation ? "creation" : "access");
  line("after", onOff(c.after, FormatLocalTime(c.afterDate)));
  line("before", onOff(c.before, FormatLocalTime(c.beforeDate)));
  line("older", onOff(c.olderThan, std::to_string(c.olderCount)));
  line("newer", onOff(c.newerThan, std::to_string(c.newerCount)));
  // An index outside the table prints as a number instead of reading past kAgeUnits.
  line("age-unit", c.ageUnit >= 0 && c.ageUnit < 8 ? kAgeUnits[c.ageUnit] : std::to_string(c.ageUnit));
  line("more-than", onOff(c.moreThan, std::to_string(c.moreSize)));
  line("less-than", onOff(c.lessThan, std::to_string(c.lessSize)));
  line("size-unit", c.sizeUnit >= 0 && c.sizeUnit < 4 ? kSizeUnits[c.sizeUnit] : std::to_string(c.sizeUnit));
  // a.option + 2 skips the leading "--" of the row's option name.
  for (const AttributeOption& a : kAttributes) line(a.option + 2, AttributeText(c.*a.field));
  line("restore-folder", c.restoreTarget);
  // A lastRunDate of 0 means the configuration has never run.
  line("last-run", c.lastRunDate ? FormatLocalTime(c.lastRunDate) + "  " + c.lastResult : "never");
}

// Lists each option with the form of its value. These names have to be kept in step by hand with
// ApplyOne, kFlags and kAttributes.
void ConfigOptions::PrintHelp(std::ostream& out) {
  out << "Settings (create and edit; `slctl show` prints them by the same names):\n"
         "  --name TEXT                   the configuration's name (unique, at most 100 characters)\n"
         "  --source PATH                 back up PATH with all its subfolders (repeatable)\n"
         "  --source-no-subfolders PATH   back up the files of folder PATH only\n"
         "  --remove-source PATH, --clear-sources\n"
         "  --target TARGET               a folder, ftp://[user@]host[:port]/dir, mega:/folder\n"
         "                                or rclone:remote:path (a remote of \"rclone config\")\n"
         "  --user NAME                   the FTP or cloud account\n"
         "  --password-prompt             asks for the password on the terminal, without echo\n"
         "  --password-stdin              reads the password from standard input (one line)\n"
         "  --password-file FILE          reads the password from the first line of FILE\n"
         "  --no-password                 removes the stored password\n"
         "  --full | --incremental        the backup type\n"
         "  --pattern TEXT                archive name; \\YYYY \\MM \\DD \\hh \\mm \\ss stand for the date\n"
         "  --compression 0..3            none to maximum\n"
         "  --full-every DAYS             an incremental backup starts a new backup set with a full\n"
         "                                backup every DAYS days (0: never)\n"
         "  --keep-sets K                 keep the last K backup sets (0: all)\n"
         "  --keep-days D                 keep backup sets for D days (0: no limit); a set either rule\n"
         "                                keeps stays, older ones are removed after each successful backup\n"
         "  --schedule daily|weekly|monthly\n"
         "  --weekdays LIST               e.g. mon,fri (sun to sat) or none: the days of a weekly schedule\n"
         "  --monthdays LIST              e.g. 1,15,31 (31: the last day) or none: the days of a monthly one\n"
         "  --at HH:MM                    the time of day of the runs\n"
         "  --start DATE                  the first moment a run is due (\"YYYY-MM-DD hh:mm\")\n"
         "  --include PATTERNS, --exclude PATTERNS\n"
         "                                file name patterns separated by \";\" (e.g. \"*.jpg;*.png\")\n"
         "  --date-kind creation|write|access\n"
         "  --after DATE|off, --before DATE|off\n"
         "                                DATE: \"YYYY-MM-DD[ hh:mm[:ss]]\" (local) or seconds\n"
         "  --older N|off, --newer N|off  file age, counted in --age-unit\n"
         "  --age-unit seconds|minutes|hours|days|weeks|months|quarters|years\n"
         "  --more-than N|off, --less-than N|off\n"
         "                                file size, counted in --size-unit\n"
         "  --size-unit bytes|kb|mb|gb\n"
         "  --attr-archive, --attr-hidden, --attr-readonly, --attr-compressed, --attr-system yes|no|any\n"
         "                                only files with (yes) or without (no) the attribute\n"
         "  --select-with-subfolders yes|no\n"
         "                                the desktop source tree's \"Select with subdirectories\" box\n"
         "  --restore-folder PATH         where restores go\n"
         "Options take their value as --option VALUE or --option=VALUE.\n";
}

}  // namespace stowline
