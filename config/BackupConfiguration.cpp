/*
 * Maps the configuration struct to and from a profile file whose "Settings" keys are control
 * numbers. Tables pair each number with a member pointer: Load walks the tables, and Save walks
 * kSaveOrder and finds each key again through TextField and NumberField. Keys 1042, 1167, 1181 and
 * 1200 and the cloud session values are handled on their own. "Selection", "LastRun" and
 * "BackupDates" are read through ConfigFile, and passwords and session values go through the
 * Scrambler in both directions.
 */
#include "config/BackupConfiguration.h"

#include <algorithm>

#include "config/ConfigFile.h"
#include "config/Scrambler.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileNumber.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

using Config = BackupConfiguration;

struct NumberKey {
  int key;
  int64_t Config::*field;
};
struct TextKey {
  int key;
  std::string Config::*field;
};

// Every numeric setting besides the weekdays, the month days and 1042.
const NumberKey kNumberKeys[] = {
    {1053, &Config::full}, {1057, &Config::incremental}, {1040, &Config::compressedArchive},
    {1044, &Config::createNewDirectory}, {1170, &Config::targetKind},
    {1046, &Config::daily}, {1092, &Config::weekly}, {1066, &Config::monthly},
    {1081, &Config::startTime}, {1090, &Config::useRegularExpressions},
    {1045, &Config::dateCreation}, {1059, &Config::dateLastWrite},
    {1058, &Config::dateLastAccess}, {1031, &Config::after}, {1032, &Config::afterDate},
    {1038, &Config::before}, {1039, &Config::beforeDate}, {1075, &Config::olderThan},
    {1076, &Config::olderCount}, {1071, &Config::newerThan}, {1072, &Config::newerCount},
    {1048, &Config::ageUnit}, {1067, &Config::moreThan}, {1068, &Config::moreSize},
    {1060, &Config::lessThan}, {1061, &Config::lessSize}, {1085, &Config::sizeUnit},
    {1033, &Config::attrArchive}, {1054, &Config::attrHidden}, {1079, &Config::attrReadOnly},
    {1041, &Config::attrCompressed}, {1087, &Config::attrSystem},
    {1083, &Config::selectWithSubdirectories},
};

const TextKey kTextKeys[] = {
    {1098, &Config::name}, {1035, &Config::pattern}, {1105, &Config::targetDirectory},
    {1168, &Config::userName}, {1055, &Config::includePatterns},
    {1050, &Config::excludePatterns}, {1192, &Config::restoreTarget},
};

// Sunday to Saturday.
constexpr int kWeekdayKeys[7] = {1086, 1065, 1089, 1091, 1088, 1052, 1080};

// Day keys do not form one run: day 1 is 1010, day 5 is 1024 + 2 = 1026, day 15 is 1000 + 5 =
// 1005, day 25 is 1011 + 5 = 1016, day 30 is 1022 and day 31 is 1023.
constexpr int MonthDayKey(int day) {
  if (day <= 2) return day == 1 ? 1010 : 1021;
  if (day <= 9) return 1024 + (day - 3);
  if (day <= 19) return 1000 + (day - 10);
  if (day <= 29) return 1011 + (day - 20);
  return day == 30 ? 1022 : 1023;
}

// The desktop program's control walk: the order of the keys of a new file.
constexpr int kSaveOrder[] = {
    1083, 1053, 1057, 1040, 1044, 1035, 1170, 1105, 1168, 1167, 1042, 1046, 1092, 1066, 1081,
    1086, 1065, 1089, 1091, 1088, 1052, 1080,                                // weekdays
    1010, 1021, 1024, 1025, 1026, 1027, 1028, 1029, 1030,                    // days 1 to 9
    1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009,              // days 10 to 19
    1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1022, 1023,  // days 20 to 31
    1055, 1050, 1090, 1045, 1059, 1058, 1031, 1032, 1038, 1039, 1075, 1076, 1071, 1072, 1048,
    1067, 1068, 1060, 1061, 1085, 1033, 1054, 1079, 1041, 1087, 1098, 1192,
};

// Section "Retention", in the order a new file holds it.
struct RetentionKey {
  const char16_t* key;
  int64_t Config::*field;
};
const RetentionKey kRetentionKeys[] = {
    {u"FullEvery", &Config::fullEvery}, {u"KeepSets", &Config::keepSets}, {u"KeepDays", &Config::keepDays}};

// Gives a pointer to the text member for a key, or null for any other key; this is how Save tells
// text keys from number keys.
const std::string* TextField(const Config& c, int key) {
  for (const TextKey& k : kTextKeys)
    if (k.key == key) return &(c.*k.field);
  return nullptr;
}

// Searches the number table, then the weekdays, then the month days, and gives 0 for a key found
// in none of them.
int64_t NumberField(const Config& c, int key) {
  for (const NumberKey& k : kNumberKeys)
    if (k.key == key) return c.*k.field;
  for (int d = 0; d < 7; ++d)
    if (kWeekdayKeys[d] == key) return c.weekdays[d];
  for (int d = 1; d <= 31; ++d)
    if (MonthDayKey(d) == key) return c.monthDays[d - 1];
  return 0;
}

std::u16string Key(int key) { return Utf8ToUtf16(std::to_string(key)); }
std::u16string Number(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

// An absent or empty value leaves the field at its default, unlike LoadText.
void LoadNumber(const ProfileDocument& doc, int key, int64_t& field) {
  auto value = doc.Get(u"Settings", Key(key));
  if (value && !value->empty()) field = ParseProfileNumber(Utf16ToUtf8(*value));
}

// A value that is present but empty does clear the text, and longer values are cut to the profile
// limit before conversion, so the cut counts UTF-16 units.
void LoadText(const ProfileDocument& doc, int key, std::string& field) {
  auto value = doc.Get(u"Settings", Key(key));
  if (!value) return;
  if (value->size() > ProfileFile::kMaxValueUnits) value->resize(ProfileFile::kMaxValueUnits);
  field = Utf16ToUtf8(*value);
}

// Splits on commas and parses each piece; a trailing comma adds no word, so "1,2," gives two words
// and empty text gives none.
std::vector<uint32_t> ParseWords(const std::string& text) {
  std::vector<uint32_t> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    words.push_back(static_cast<uint32_t>(ParseProfileNumber(text.substr(start, comma - start))));
    start = comma + 1;
  }
  return words;
}

std::string JoinWords(const std::vector<uint32_t>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(words[i]);
  }
  return out;
}

// Session values are read raw and then unprotected. seq is not protected, and hasSeq records
// whether its text was present and non-empty, which a zero seq cannot show.
void LoadSessionValues(const ProfileDocument& doc, const Scrambler& scrambler, CloudSession& s) {
  auto read = [&](const char16_t* key) -> std::string {
    auto value = doc.Get(u"Settings", key);
    return value ? Utf16ToUtf8(*value) : std::string();
  };
  s.sid = scrambler.Unprotect(read(u"sid"));
  s.uh = scrambler.Unprotect(read(u"uh"));
  s.key = ParseWords(scrambler.Unprotect(read(u"key")));
  std::string seq = read(u"seq");
  s.hasSeq = !seq.empty();
  if (s.hasSeq) s.seq = static_cast<uint32_t>(ParseProfileNumber(seq));
}

}  // namespace

// Only the member initializers apply: compression 2 but not marked as chosen, age unit 3, size
// unit 1 and each attribute filter at 2.
BackupConfiguration BackupConfiguration::EngineDefaults() { return BackupConfiguration(); }

// Unlike EngineDefaults, a new configuration is incremental and compressed, targets the cloud,
// runs daily at 09:00 and keeps retention with a full backup every 30 days and three sets kept.
BackupConfiguration BackupConfiguration::NewConfiguration(std::time_t now) {
  BackupConfiguration c;
  c.full = 0;
  c.incremental = 1;
  c.compressedArchive = 1;
  c.createNewDirectory = 0;
  c.pattern = "My files to backup \\YYYY-\\MM-\\DD \\hh \\mm \\ss";
  c.targetKind = 2;
  c.compression = 2;
  c.hasCompression = true;
  c.daily = 1;
  c.weekly = 0;
  c.monthly = 0;
  // 09:00 local time today, or tomorrow when created at 09:01 or later.
  std::tm local{};
  localtime_r(&now, &local);
  // Worked case: created at 08:30 or at 09:00 exactly, the run stays today; created at 09:01 or
  // 14:00, the day moves to tomorrow.
  bool tomorrow = local.tm_hour > 9 || (local.tm_hour == 9 && local.tm_min >= 1);
  local.tm_hour = 9;
  local.tm_min = 0;
  local.tm_sec = 0;
  // tm_mday may pass the month's end, and mktime normalizes it, so 31 January plus one becomes 1
  // February; tm_isdst -1 lets mktime settle daylight saving itself.
  if (tomorrow) local.tm_mday += 1;
  local.tm_isdst = -1;
  c.startTime = std::mktime(&local);
  c.weekdays[0] = 1;
  c.monthDays[0] = 1;
  c.dateLastWrite = 1;
  c.afterDate = now;
  c.beforeDate = now;
  c.ageUnit = 3;
  c.sizeUnit = 0;
  c.selectWithSubdirectories = 1;
  c.hasRetention = true;
  c.fullEvery = 30;
  c.keepSets = 3;
  c.keepDays = 0;
  return c;
}

BackupConfiguration BackupConfiguration::Load(const std::string& path, const Scrambler& scrambler,
                                              const BackupConfiguration& defaults) {
  // Because the result starts as a copy of defaults, each missing key keeps its default value.
  BackupConfiguration c = defaults;
  const ProfileDocument doc = ProfileFile::Load(path);
  for (const NumberKey& k : kNumberKeys) LoadNumber(doc, k.key, c.*k.field);
  for (const TextKey& k : kTextKeys) LoadText(doc, k.key, c.*k.field);
  for (int d = 0; d < 7; ++d) LoadNumber(doc, kWeekdayKeys[d], c.weekdays[d]);
  for (int d = 1; d <= 31; ++d) LoadNumber(doc, MonthDayKey(d), c.monthDays[d - 1]);

  // Only a present, non-empty 1042 sets hasCompression, so a file without it keeps the flag of
  // defaults.
  if (auto value = doc.Get(u"Settings", u"1042"); value && !value->empty()) {
    c.compression = ParseProfileNumber(Utf16ToUtf8(*value));
    c.hasCompression = true;
  }
  // Scrambled units may be lone surrogates: unscramble before leaving UTF-16.
  if (auto value = doc.Get(u"Settings", u"1167")) c.password = Utf16ToUtf8(scrambler.Unscramble(*value));
  LoadText(doc, 1181, c.restorePoint);
  LoadNumber(doc, 1200, c.restoreFromArchive);
  LoadSessionValues(doc, scrambler, c.session);

  // ReadSelection keeps only the values "2" and "3", so each entry becomes 3, or else 2.
  for (auto& [path_, value] : ConfigFile::ReadSelection(path)) c.selection[path_] = value == "3" ? 3 : 2;
  auto lastDate = ConfigFile::ReadNumber(path, "Date", 0, "LastRun");
  c.lastRunDate = lastDate.value;
  c.lastResult = ConfigFile::ReadText(path, "Result", "LastRun");
  c.failureCount = static_cast<int>(ConfigFile::ReadNumber(path, "FailureCount", 0, "LastRun").value);
  c.backupDates = ConfigFile::ReadBackupDates(path);
  // The flag comes from the file, not from defaults. A missing section leaves the retention fields
  // at the values of defaults, and negative stored numbers are raised to 0.
  c.hasRetention = !doc.Section(u"Retention").empty();
  for (const RetentionKey& k : kRetentionKeys) {
    auto value = doc.Get(u"Retention", k.key);
    if (value && !value->empty()) c.*k.field = std::max<int64_t>(0, ParseProfileNumber(Utf16ToUtf8(*value)));
  }
  return c;
}

bool BackupConfiguration::Save(const std::string& path, const Scrambler& scrambler) const {
  if (!ProfileFile::Ensure(path)) return false;
  return ProfileFile::Update(path, [&](ProfileDocument& doc) {
    auto set = [&doc](const std::u16string& key, const std::u16string& value) {
      doc.Set(u"Settings", key, value);
    };
    // A new file gets its keys in the order of the desktop program's control
    // walk, so that both write the same file for the same settings.
    for (int key : kSaveOrder) {
      // The password is scrambled rather than copied, and 1042 is written only when compression
      // was chosen, so a file without that key gains none.
      if (key == 1167) {
        set(u"1167", scrambler.Scramble(Utf8ToUtf16(password)));
      } else if (key == 1042) {
        if (hasCompression) set(u"1042", Number(compression));
      } else if (const std::string* text = TextField(*this, key)) {
        set(Key(key), Utf8ToUtf16(*text));
      } else {
        set(Key(key), Number(NumberField(*this, key)));
      }
    }
    // restorePoint is written only when it is non-empty, so a configuration that never restored
    // gains no 1181.
    if (!restorePoint.empty()) set(u"1181", Utf8ToUtf16(restorePoint));

    // Clearing first makes the section match the current selection, so paths removed since the
    // last save do not stay behind.
    doc.ClearSection(u"Selection");
    for (const auto& [item, value] : selection)
      doc.Append(u"Selection", Utf8ToUtf16(item), value == 3 ? u"3" : u"2");
    // 1200 is written only when set. For a cloud target the session, user name and scrambled
    // password are then written even when the session is empty; otherwise sid, key and uh are only
    // blanked, and only when an earlier save left a sid.
    if (restoreFromArchive) set(u"1200", u"1");

    // The cloud session, in the order the session save writes it: always for
    // a cloud target, as the desktop program keeps one for every cloud save.
    if (targetKind == 2 || !session.sid.empty() || !session.key.empty()) {
      set(u"sid", Utf8ToUtf16(scrambler.Protect(session.sid)));
      set(u"seq", Number(session.seq));
      set(u"key", Utf8ToUtf16(scrambler.Protect(JoinWords(session.key))));
      set(u"uh", Utf8ToUtf16(scrambler.Protect(session.uh)));
      set(u"1168", Utf8ToUtf16(userName));
      set(u"1167", scrambler.Scramble(Utf8ToUtf16(password)));
    } else if (auto sid = doc.Get(u"Settings", u"sid"); sid && !sid->empty()) {
      // A session kept from when this configuration used the cloud is dropped.
      for (const char16_t* key : {u"sid", u"key", u"uh"}) set(key, u"");
    }
    // Retention is written only when the loaded or new configuration had it, so files without the
    // section are not given one.
    if (hasRetention)
      for (const RetentionKey& k : kRetentionKeys) doc.Set(u"Retention", k.key, Number(this->*k.field));
  });
}

// Gives -1, zlib's default level, when no compression was chosen and for setting 2. Settings 0, 1
// and 3 map to levels 0, 1 and 9, and any other value passes through, so 5 gives 5.
int BackupConfiguration::CompressionLevel() const {
  if (!hasCompression) return -1;
  switch (compression) {
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    case 3: return 9;
    default: return static_cast<int>(compression);
  }
}

}  // namespace stowline
