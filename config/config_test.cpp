/*
 * Unit tests of the configuration layer: the number rule of profile values, the Scrambler's layout
 * and round trips, and ConfigFile's key readers, line scanners, failure counter and result
 * writing. They also cover BackupConfiguration's save and load with both sets of defaults, and the
 * application folder and file names. Input files are built with Utf16File and written through
 * ReplaceFileAtomically into a ScratchDir, so they carry a UTF-16LE byte-order mark and CRLF line
 * ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/ConfigFile.h"
#include "config/Scrambler.h"
#include "platform/FileUtil.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileNumber.h"
#include "platform/Utf.h"
#include "tests/TestSupport.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;

// A scratch folder; Path() ends with "/" like the application folder.
class TempDir {
 public:
  // A file inside the scratch folder, formed with the folder type's "/" operator and without
  // Path()'s trailing slash.
  std::string File(const std::string& name) const { return dir_ / name; }
  std::string Path() const { return dir_.Path() + "/"; }

 private:
  stowline::testing::ScratchDir dir_{"config-test"};
};

// The bytes FF FE as a little-endian byte-order mark, then the text as UTF-16LE, which is the
// on-disk form the expected file contents are compared against.
std::string Utf16File(std::u16string_view text) {
  return std::string("\xFF\xFE", 2) + Utf16LeBytes(text);
}

TEST(ProfileNumberTest, FollowsTheNumberRule) {
  // Leading blanks are skipped, a sign must touch the digits ("- 5" is 0), reading stops at the
  // first non-digit, and a value past the range clamps to INT64_MAX.
  const struct {
    const char* text;
    int64_t value;
  } cases[] = {
      {"42", 42},       {"  \t-17x", -17}, {"+8", 8},   {"abc", 0},   {"", 0},
      {"12abc", 12},    {"- 5", 0},        {"007", 7},  {"1765584000", 1765584000},
      {"99999999999999999999", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseProfileNumber(c.text), c.value) << c.text;
}

TEST(ScramblerTest, RoundTripsAndKeepsTheLayout) {
  const Scrambler s = Scrambler::Default();
  const std::u16string plain = u"hello";
  std::u16string scrambled = s.Scramble(plain);
  // Each character takes two units, so five characters give 10.
  ASSERT_EQ(scrambled.size(), 10u);
  EXPECT_EQ(s.Unscramble(scrambled), plain);
  // Without the last check unit all five characters still decode, because Unscramble reads only
  // the even positions.
  EXPECT_EQ(s.Unscramble(scrambled.substr(0, 9)), plain);  // odd length: last unit alone
  // The default phrase A is ASCII, as the 57-unit period below shows, so mask XOR plain stays
  // below 128 for this text and adding 95 puts every mask unit in 95..222.
  for (size_t i = 0; i < scrambled.size(); i += 2) {
    EXPECT_GE(scrambled[i], 95);
    EXPECT_LE(scrambled[i], 222);
  }
  EXPECT_EQ(s.Scramble(u""), u"");
}

TEST(ScramblerTest, PhrasesRepeatWithTheirPeriods) {
  const Scrambler s(u"A", u"BC");
  // With a one-letter phrase A every position uses the same mask; the check
  // unit follows phrase B with period 2.
  std::u16string out = s.Scramble(u"xxx");
  EXPECT_EQ(out[0], out[2]);
  EXPECT_EQ(out[0], out[4]);
  EXPECT_EQ(out[1], out[5]);
  // Check units use b_[i % 2]: out[1] and out[5] both come from 'B', while out[3] comes from 'C'.
  EXPECT_NE(out[1], out[3]);
  const Scrambler d = Scrambler::Default();
  std::u16string longText(130, u'a');
  std::u16string scrambled = d.Scramble(longText);
  // Phrase A has 57 units, so position 57 reuses the mask of position 0; 130 characters run past
  // two full periods.
  EXPECT_EQ(scrambled[0], scrambled[2 * 57]);
  EXPECT_EQ(d.Unscramble(scrambled), longText);
}

TEST(ScramblerTest, NoUnitIsZeroAndEveryCharacterRoundTrips) {
  const Scrambler s = Scrambler::Default();
  // Characters whose mask unit would be 0 at some position, Hangul syllables
  // that scramble into surrogates, and an emoji.
  std::u16string plain;
  // 0xFFA1 + 95 wraps to 0x10000, that is 0, so with 'Q' as the mask of position 0 this character
  // makes the mask unit zero and forces the 0xFFFF escape.
  plain.push_back(static_cast<char16_t>(u'Q' ^ 0xFFA1));  // mask 0 at position 0
  plain += u"비밀번호힣";
  plain += u"\U0001F512";
  // These units XOR an ASCII mask to 0xFF00..0xFF7F, so x lands in 0xFF5F..0xFFDE and adding a
  // check unit of 120..247 can wrap to 0, the case Scramble turns into 1.
  for (char16_t c = 0xFF00; c < 0xFF40; ++c) plain.push_back(c);
  std::u16string scrambled = s.Scramble(plain);
  // A zero unit would end the value inside a profile file, so the test stops at the first one.
  for (char16_t unit : scrambled) ASSERT_NE(unit, 0);
  EXPECT_EQ(s.Unscramble(scrambled), plain);
}

TEST(ScramblerTest, ProtectedFormIsBase64UrlOfUtf16) {
  const Scrambler s = Scrambler::Default();
  std::string stored = s.Protect("session-id_123");
  EXPECT_EQ(stored.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // 14 ASCII characters give 28 units and 56 bytes; unpadded base64 needs ceil(56 * 4 / 3) = 75
  // characters, and (224 + 2) / 3 = 75.
  EXPECT_EQ(stored.size(), (14 * 4 * 4 + 2) / 3);  // 56 bytes of UTF-16
  EXPECT_EQ(s.Unprotect(stored), "session-id_123");
  // Whether decoding an empty text fails or yields no bytes, Unprotect gives "".
  EXPECT_EQ(s.Unprotect(""), "");
}

TEST(ScramblerTest, PhrasesComeFromTheSettingsFile) {
  TempDir dir;
  AppSettings settings(dir.Path());
  // These are byte lengths, and they match unit counts only because the phrases are ASCII; 57 is
  // the period checked above.
  EXPECT_EQ(std::string(AppSettings::kDefaultPhraseA).size(), 57u);
  EXPECT_EQ(std::string(AppSettings::kDefaultPhraseB).size(), 28u);
  std::u16string withDefault = Scrambler::FromSettings(settings).Scramble(u"pw");
  // A fresh settings folder has no phrases set, so FromSettings gives the same output as
  // Default().
  EXPECT_EQ(withDefault, Scrambler::Default().Scramble(u"pw"));
  ASSERT_TRUE(settings.Set("Scrambling", "PhraseA", "OtherPhrase"));
  // Changing only phrase A is enough to change every mask unit.
  EXPECT_NE(Scrambler::FromSettings(settings).Scramble(u"pw"), withDefault);
}

TEST(ConfigFileTest, ReadsNumbersAndTexts) {
  TempDir dir;
  std::string path = dir.File("1.slc");
  ASSERT_TRUE(ReplaceFileAtomically(
      path, Utf16File(u"[Settings]\r\n1057=1\r\n1042=\r\n1098=Docs\r\n1076= 12 days\r\n"), 0600));
  EXPECT_EQ(ConfigFile::ReadNumber(path, 1057, 0).value, 1);
  EXPECT_TRUE(ConfigFile::ReadNumber(path, 1057, 0).present);
  // An empty value reads as absent, so the default -1 comes back together with present false.
  EXPECT_FALSE(ConfigFile::ReadNumber(path, 1042, -1).present);  // empty value
  EXPECT_EQ(ConfigFile::ReadNumber(path, 1042, -1).value, -1);
  EXPECT_EQ(ConfigFile::ReadNumber(path, 1170, 0).value, 0);
  // The number rule skips the blank and stops at " days", giving 12.
  EXPECT_EQ(ConfigFile::ReadNumber(path, 1076, 0).value, 12);
  EXPECT_EQ(ConfigFile::ReadText(path, 1098), "Docs");
  EXPECT_EQ(ConfigFile::ReadText(path, 1035), "");
}

TEST(ConfigFileTest, LineScannersFollowTheirOwnRules) {
  TempDir dir;
  std::string path = dir.File("1.slc");
  ASSERT_TRUE(ReplaceFileAtomically(
      path,
      Utf16File(u"[Settings]\r\n/x=3\r\n[selection]\r\n/lower=3\r\n[Selection]\r\n/a=3\r\n"
                u"/b=2\r\n/c=1\r\n/a=2\r\n/d=3=3\r\n[BackupDates]\r\n1700000000=Success\r\n"
                u"junk\r\n-5=Failure - Operation was not completed\r\n1600000000=x=y\r\n"
                u"[Next]\r\n/e=3\r\n"),
      0600));
  auto selection = ConfigFile::ReadSelection(path);
  EXPECT_EQ(selection, (std::map<std::string, std::string>{{"/a", "2"}, {"/b", "2"}}));
  auto dates = ConfigFile::ReadBackupDates(path);
  ASSERT_EQ(dates.size(), 3u);
  EXPECT_EQ(dates[0], (std::pair<int64_t, std::string>{1700000000, "Success"}));
  EXPECT_EQ(dates[1].first, -5);
  EXPECT_EQ(dates[2].second, "x=y");
  // A missing file gives an empty map rather than a failure.
  EXPECT_TRUE(ConfigFile::ReadSelection(dir.File("missing.slc")).empty());
}

TEST(ConfigFileTest, FailureCounterCyclesOverTransientFailures) {
  const std::string transient = "Failure - Couldn't establish connection (12029)";
  int count = 0;
  std::vector<int> seen;
  // Six transient failures in a row show the counter going 1, 2, 3 and then starting over at 1.
  for (int i = 0; i < 6; ++i) {
    count = *ConfigFile::NextFailureCount(count, transient);
    seen.push_back(count);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1, 2, 3}));
  // A status starting "success", in lower case here, resets the counter to 0.
  EXPECT_EQ(ConfigFile::NextFailureCount(3, "success - No new files or folders to backup"), 0);
  // Non-transient failures give nullopt, so the counter is neither changed nor written.
  EXPECT_EQ(ConfigFile::NextFailureCount(2, "Failure - Cannot backup more than 65000 files"),
            std::nullopt);
  EXPECT_EQ(ConfigFile::NextFailureCount(2, "Failure - Operation was not completed"), std::nullopt);

  // Upper-case statuses still match and each head must match in full: a cut-off "Couldn't
  // establis" and the another-disk refusal are not transient.
  const struct {
    const char* status;
    bool transient;
  } cases[] = {
      {"Failure - Couldn't read file (/home/a)", true},
      {"FAILURE - TARGET DIRECTORY DOESN'T EXIST ()", true},
      {"Failure - Couldn't create zip file (/x.zip)", true},
      {"Failure - Couldn't open remote file (3)", true},
      {"Failure - Couldn't upload file part (-3)", true},
      {"Failure - Couldn't close remote file (1)", true},
      {"Failure - Target directory doesn't exist (/mnt/usb: the backup disk is not connected)", true},
      {"Failure - Source directory doesn't exist (/media/ann/Photos)", true},
      {"Failure - Target directory is on another disk (/mnt/usb)", false},
      {"Failure - Couldn't establis", false},  // shorter than the compared head
      {"Failure - Backup was interrupted", false},
      {"Failure - Unknown error", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigFile::IsTransientFailure(c.status), c.transient) << c.status;
}

TEST(ConfigFileTest, ResultKeysGoOnlyToAnExistingFile) {
  TempDir dir;
  std::string path = dir.File("7.slc");
  // With no file, WriteResult fails and creates none.
  EXPECT_FALSE(ConfigFile::WriteResult(path, 100, "Success"));
  EXPECT_FALSE(PathExists(path));
  // Ensure creates the file with just "[Settings]", so that the next writes have a file to go
  // into.
  ASSERT_TRUE(ConfigFile::Ensure(path));
  ASSERT_TRUE(ConfigFile::WriteResult(path, 100, "Failure - Operation was not completed"));
  // The second result for start time 100 replaces the first in both places, and its line feed
  // becomes a tab in Result and in the BackupDates line.
  ASSERT_TRUE(ConfigFile::WriteResult(path, 100, "Failure - line one\nline two"));
  ASSERT_TRUE(ConfigFile::WriteFailureCount(path, 2));
  // FailureCount joins the [LastRun] keys, while [BackupDates] stays the last section.
  EXPECT_EQ(*ReadFileBytes(path),
            Utf16File(u"[Settings]\r\n[LastRun]\r\nDate=100\r\n"
                      u"Result=Failure - line one\tline two\r\nFailureCount=2\r\n"
                      u"[BackupDates]\r\n100=Failure - line one\tline two\r\n"));
}

// The keep rules live in a section of their own: a file without it loads as
// "keep everything" and is saved without it; a bad value reads as zero.
TEST(BackupConfigurationTest, RetentionSectionIsWrittenOnlyWhenSet) {
  TempDir dir;
  const Scrambler scrambler = Scrambler::Default();
  // A present section sets hasRetention even when its values are bad: -4 and "x" read as 0, and "7
  // days" reads as 7 by the number rule.
  const struct {
    const char16_t* file;
    bool has;
    int64_t fullEvery, keepSets, keepDays;
  } cases[] = {
      {u"[Settings]\r\n1057=1\r\n", false, 0, 0, 0},
      {u"[Settings]\r\n1057=1\r\n[Retention]\r\nFullEvery=30\r\nKeepSets=3\r\nKeepDays=0\r\n", true, 30, 3, 0},
      {u"[Settings]\r\n[Retention]\r\nFullEvery=-4\r\nKeepSets=x\r\nKeepDays=7 days\r\n", true, 0, 0, 7},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("r.slc");
    ASSERT_TRUE(ReplaceFileAtomically(path, Utf16File(c.file), 0600));
    BackupConfiguration config = BackupConfiguration::Load(path, scrambler, BackupConfiguration::EngineDefaults());
    EXPECT_EQ(config.hasRetention, c.has);
    EXPECT_EQ(config.fullEvery, c.fullEvery);
    EXPECT_EQ(config.keepSets, c.keepSets);
    EXPECT_EQ(config.keepDays, c.keepDays);
    ASSERT_TRUE(config.Save(path, scrambler));
    const std::string saved = *ReadFileBytes(path);
    // The header is searched for without the byte-order mark, which appears only at the start of
    // the file.
    EXPECT_EQ(saved.find(Utf16File(u"[Retention]").substr(2)) != std::string::npos, c.has);
  }

  // Lines of "BackupDates" and "ArchiveKinds" go by their numbers; others stay.
  const std::string path = dir.File("d.slc");
  ASSERT_TRUE(ReplaceFileAtomically(
      path, Utf16File(u"[Settings]\r\n[BackupDates]\r\n100=Success\r\n200=Failure - x\r\n300=Success\r\n"), 0600));
  // The kinds section is written after BackupDates and read back keyed by the same numbers.
  ASSERT_TRUE(ConfigFile::WriteArchiveKinds(path, {{100, true}, {300, false}}));
  EXPECT_EQ(ConfigFile::ReadArchiveKinds(path), (std::map<int64_t, bool>{{100, true}, {300, false}}));
  // Start times 100 and 200 are below 250, so only "300=Success" remains in BackupDates, while
  // ArchiveKinds is untouched by this call.
  ASSERT_TRUE(ConfigFile::RemoveBackupDates(path, [](int64_t t) { return t < 250; }));
  ASSERT_TRUE(ConfigFile::RemoveArchiveKinds(path, [](int64_t t) { return t == 100; }));
  EXPECT_EQ(*ReadFileBytes(path),
            Utf16File(u"[Settings]\r\n[BackupDates]\r\n300=Success\r\n[ArchiveKinds]\r\n300=1\r\n"));
}

TEST(BackupConfigurationTest, SavesAndLoadsEveryKey) {
  TempDir dir;
  std::string path = dir.File("3.slc");
  const Scrambler scrambler = Scrambler::Default();
  BackupConfiguration c = BackupConfiguration::NewConfiguration(1765584000);
  c.number = 3;
  // A non-ASCII name, user name and password exercise the UTF-16 round trip of texts and of the
  // scrambled password.
  c.name = "Фото & docs";
  c.targetKind = 1;
  c.targetDirectory = "ftp.example.org/backups";
  c.userName = "zoë";
  c.password = "p@ss 비밀";
  c.weekdays = {1, 0, 0, 1, 0, 0, 1};
  // monthDays is indexed from 0, so these mark two days of the month.
  c.monthDays[30] = 1;
  c.monthDays[19] = 1;
  c.sizeUnit = 2;
  // Two paths differing only in case must stay two separate selection keys.
  c.selection = {{"/home/Zoë/Docs", 3}, {"/home/zoë/docs", 2}};
  c.restoreFromArchive = 1;
  c.restorePoint = "Backup 20140303.zip";
  c.session.sid = "sid-value";
  // 4000000000 and 4294967295 lie above INT32_MAX and check that the session numbers keep the full
  // unsigned 32-bit range.
  c.session.seq = 4000000000u;
  c.session.key = {1, 4294967295u, 3, 4};
  c.session.uh = "user-handle";
  ASSERT_TRUE(c.Save(path, scrambler));

  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file is saved readable and writable by its owner only, mode 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The password is never stored as typed.
  EXPECT_EQ(ReadFileBytes(path)->find(Utf16File(u"p@ss").substr(2)), std::string::npos);

  BackupConfiguration back =
      BackupConfiguration::Load(path, scrambler, BackupConfiguration::EngineDefaults());
  EXPECT_EQ(back.name, c.name);
  EXPECT_EQ(back.password, c.password);
  EXPECT_EQ(back.userName, c.userName);
  EXPECT_EQ(back.targetKind, 1);
  EXPECT_EQ(back.incremental, 1);
  EXPECT_EQ(back.pattern, c.pattern);
  EXPECT_EQ(back.weekdays, c.weekdays);
  EXPECT_EQ(back.monthDays, c.monthDays);
  EXPECT_EQ(back.sizeUnit, 2);
  EXPECT_EQ(back.startTime, c.startTime);
  EXPECT_EQ(back.selection, c.selection);  // paths differing only in case both kept
  EXPECT_EQ(back.restoreFromArchive, 1);
  EXPECT_EQ(back.restorePoint, c.restorePoint);
  EXPECT_EQ(back.session.sid, "sid-value");
  EXPECT_EQ(back.session.seq, 4000000000u);
  EXPECT_EQ(back.session.key, c.session.key);
  EXPECT_EQ(back.session.uh, "user-handle");
  EXPECT_EQ(back.CompressionLevel(), -1);

  // A later save without the flag keeps key 1200; a rewritten selection replaces the old one.
  back.restoreFromArchive = 0;
  back.selection = {{"/srv", 3}};
  ASSERT_TRUE(back.Save(path, scrambler));
  // Saving with restoreFromArchive 0 leaves the earlier "1" of key 1200 in place.
  EXPECT_EQ(ConfigFile::ReadText(path, 1200), "1");
  // The old selection lines are gone, not merged with the new one.
  EXPECT_EQ(ConfigFile::ReadSelection(path), (std::map<std::string, std::string>{{"/srv", "3"}}));
}

TEST(BackupConfigurationTest, MissingAndEmptyKeysTakeTheReadersDefaults) {
  TempDir dir;
  std::string path = dir.File("4.slc");
  ASSERT_TRUE(ReplaceFileAtomically(
      path, Utf16File(u"[Settings]\r\n1035=\r\n1085=\r\n1042=3\r\n"), 0600));
  BackupConfiguration engine =
      BackupConfiguration::Load(path, Scrambler::Default(), BackupConfiguration::EngineDefaults());
  EXPECT_EQ(engine.sizeUnit, 1);  // Kilobytes for the engine
  EXPECT_EQ(engine.ageUnit, 3);
  EXPECT_EQ(engine.attrHidden, 2);
  EXPECT_EQ(engine.targetKind, 0);
  EXPECT_EQ(engine.CompressionLevel(), 9);
  BackupConfiguration shown = BackupConfiguration::Load(
      path, Scrambler::Default(), BackupConfiguration::NewConfiguration(1765584000));
  EXPECT_EQ(shown.pattern, "");   // an erased text stays erased
  EXPECT_EQ(shown.sizeUnit, 0);   // an empty number keeps the new-configuration value
  EXPECT_EQ(shown.targetKind, 2);

  const struct {
    int64_t slider;
    bool present;
    int level;
  } levels[] = {{0, true, 0}, {1, true, 1}, {2, true, -1}, {3, true, 9}, {7, true, 7}, {0, false, -1}};
  for (const auto& l : levels) {
    BackupConfiguration c;
    c.compression = l.slider;
    c.hasCompression = l.present;
    EXPECT_EQ(c.CompressionLevel(), l.level);
  }
}

// TZ is set to UTC so that nine o'clock is the same instant on every machine, and it is removed
// again at the end.
TEST(BackupConfigurationTest, NewConfigurationStartsAtNineOClock) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2025-12-13 08:30 UTC: today at 09:00; 09:01: tomorrow.
  EXPECT_EQ(BackupConfiguration::NewConfiguration(1765614600).startTime, 1765616400);
  // This start is 60 seconds past nine, so the next nine o'clock is one day, 86400 seconds, later.
  EXPECT_EQ(BackupConfiguration::NewConfiguration(1765616460).startTime, 1765616400 + 86400);
  ::unsetenv("TZ");
  ::tzset();
}

TEST(AppFolderTest, FormsTheFolderAndFileNames) {
  TempDir dir;
  // The caller's XDG_CONFIG_HOME is saved so that it can be restored, or unset again, after the
  // test.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string savedValue = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", (dir.Path() + "cfg").c_str(), 1);
  // With false the folder is only named and not created; with true it is made with mode 0700.
  std::string folder = ApplicationFolder(false);
  EXPECT_EQ(folder, dir.Path() + "cfg/Quenwick/Stowline/");
  EXPECT_FALSE(IsDirectory(folder));
  EXPECT_EQ(ApplicationFolder(true), folder);
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A call that finds the folder already there returns the same path.
  EXPECT_EQ(ApplicationFolder(true), folder);  // a second start finds it
  if (saved) ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");

  std::string config = ConfigurationPath(folder, "12");
  EXPECT_EQ(config, folder + "12.slc");
  EXPECT_EQ(LogPath(config, false), folder + "12.log");
  EXPECT_EQ(LogPath(config, true), folder + "12_restore.log");
  // A temporary configuration's restore log follows the same naming rule as a numbered one.
  EXPECT_EQ(LogPath(ConfigurationPath(folder, kTemporaryName), true),
            folder + "~temporary~_restore.log");
}

}  // namespace
}  // namespace stowline
