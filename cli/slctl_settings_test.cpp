// slctl create, edit, show, delete, log and verify, run as the real binary
// against a folder, the test FTP server and the cloud emulator.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "cli/SlCtlTestSupport.h"
#include "cloud/JsonDocument.h"
#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/Scrambler.h"
#include "platform/NamedEvent.h"
#include "platform/Utf.h"
#include "targets/FtpTestServer.h"
#include "tests/cloud_emulator/EmulatorProcess.h"

namespace stowline {
namespace {

using namespace stowline::testing;

// Names in the application folder; comparing them before and after a refused command shows it
// created no file.
std::set<std::string> AppFiles(const EngineScratch& s) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(s.AppFolder())) names.insert(e.path().filename().string());
  return names;
}

// Text as UTF-16LE bytes, the form the tests look for inside configuration files.
std::string Utf16(const std::string& text) { return Utf16LeBytes(Utf8ToUtf16(text)); }

// The desktop program's file with its placeholder for the scratch folder filled in.
std::string DesktopFixture(const std::string& home) {
  // Reads the desktop program's saved file and puts the scratch home folder wherever it has
  // "@HOME@", both as UTF-16LE bytes.
  std::string bytes = ReadFile(STOWLINE_SOURCE_DIR "/cli/testdata/saved_configuration.slc");
  const std::string from = Utf16("@HOME@"), to = Utf16(home);
  // Searching resumes after the inserted text, so a home path that itself contains "@HOME@" is not
  // replaced again.
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
  return bytes;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The three archives of a run a second apart: names carry the second.

void FlipByteOf(const std::string& archive, const std::string& content) {
  std::string bytes = ReadFile(archive);
  size_t at = bytes.find(content);
  ASSERT_NE(at, std::string::npos) << archive;
  // XOR with 0x20 flips the case of an ASCII letter, so the size stays the same while the member's
  // CRC-32 no longer matches; content must appear literally, which the callers get with
  // --compression 0.
  bytes[at] ^= 0x20;
  WriteFile(archive, bytes);
}

// One create gives every option so the written file can be compared byte for byte with the desktop
// program's; the file mode and the scheduler's restart event are checked as well.
TEST(SlCtlSettingsTest, CreateWritesTheFileTheDesktopProgramWrites) {
  EngineScratch s;
  const std::string h = s.Source();
  for (const char* folder : {"Sauvegardes d'été", "Восстановление", "Фото", "Docs"})
    fs::create_directories(h + "/" + folder);
  NamedEvent::CreateStatus status;
  // The event exists before slctl runs, so its SignalRestart finds it; Wait(0) afterwards only
  // polls.
  auto restart = NamedEvent::Create(kRestartEventName, false, &status);
  ASSERT_TRUE(restart);

  // Every value of the fixture, the time-dependent ones included.
  const std::string args =
      "create --name " + Quote("Sauvegarde d'été") + " --full --pattern " +
      Quote("Photos \\YYYY-\\MM-\\DD \\hh\\mm\\ss") + " --target " + Quote(h + "/Sauvegardes d'été") +
      " --user zoë --password-stdin --compression 3 --full-every 14 --keep-sets 5 --keep-days 90 --schedule monthly --start 1797066000"
      " --weekdays mon,sat --monthdays 30,31 --include '*.jpg;*.png' --exclude='*.tmp' --date-kind creation"
      " --after 1796000000 --before 1797500000 --older 12 --newer 3 --age-unit months --more-than 100"
      " --less-than 2048 --size-unit mb --attr-archive yes --attr-hidden no --attr-readonly any"
      " --attr-compressed yes --attr-system no --select-with-subfolders no --restore-folder " +
      Quote(h + "/Восстановление") + " --source " + Quote(h + "/Docs") + " --source-no-subfolders=" +
      Quote(h + "/Фото");
  // The password arrives on standard input with a space, a semicolon and a non-ASCII letter.
  auto created = SlCtlRun(args, "pass wörd;1\n");
  ASSERT_EQ(created.exitCode, 0) << created.output;
  EXPECT_TRUE(Contains(created.output, "Configuration 1 created")) << created.output;
  EXPECT_FALSE(Contains(created.output, "scheduler not running")) << created.output;
  // Both programs add the disk the target is on, which is the machine's own.
  const std::string written = ReadFile(s.ConfigPath("1"));
  const std::string expected = DesktopFixture(h);
  // Only the part before the [TargetDisk] section is compared, as that section depends on this
  // machine's disk; its path is checked on its own.
  EXPECT_EQ(written.substr(0, written.find(Utf16LeBytes(u"[TargetDisk]"))), expected);
  EXPECT_EQ(ProfileFile::Read(s.ConfigPath("1"), "TargetDisk", "Path"), h + "/Sauvegardes d'été");
  struct stat st;
  ASSERT_EQ(::stat(s.ConfigPath("1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(restart->Wait(0), NamedEvent::WaitResult::kSignalled);

  // An edit loads and saves the same file; it stays byte for byte the same.
  auto edited = SlCtlRun("edit 1 --compression 3");
  ASSERT_EQ(edited.exitCode, 0) << edited.output;
  // The compression was already 3, so the save writes the same bytes again.
  EXPECT_EQ(ReadFile(s.ConfigPath("1")), written);
  EXPECT_EQ(restart->Wait(0), NamedEvent::WaitResult::kSignalled);

  // Without a scheduler the save still happens, with a note.
  restart.reset();
  auto second = SlCtlRun("create --name Second --target " + Quote(s.Target()));
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_TRUE(Contains(second.output, "Configuration 2 created")) << second.output;
  EXPECT_TRUE(Contains(second.output, "scheduler not running")) << second.output;
}

// An empty 7.slc makes the next create number 8, and its loaded values are compared with
// NewConfiguration for the same time.
TEST(SlCtlSettingsTest, NewConfigurationsTakeTheDesktopDefaultsAndTheNextNumber) {
  EngineScratch s;
  // A machine that never ran the desktop program has no application folder.
  fs::remove_all(s.AppFolder());
  // Without a target the command is refused before the application folder is made.
  EXPECT_EQ(SlCtlRun("create --name First").exitCode, 2);
  EXPECT_FALSE(fs::exists(s.AppFolder()));
  auto first = SlCtlRun("create --name First --target " + Quote(s.Target()));
  ASSERT_EQ(first.exitCode, 0) << first.output;
  // The first successful create makes the folder with owner-only permissions.
  EXPECT_EQ(fs::status(s.AppFolder()).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(s.ConfigPath("1")));

  WriteFile(s.AppFolder() + "7.slc", "");
  // The after date defaults to the creation time, so it must fall between the two readings taken
  // around the run.
  const std::time_t before = std::time(nullptr);
  auto created = SlCtlRun("create --name Defaults --target " + Quote(s.Target()));
  ASSERT_EQ(created.exitCode, 0) << created.output;
  const std::time_t after = std::time(nullptr);
  const BackupConfiguration c = BackupConfiguration::Load(s.ConfigPath("8"), Scrambler::Default(),
                                                          BackupConfiguration::EngineDefaults());
  BackupConfiguration fresh = BackupConfiguration::NewConfiguration(c.afterDate);
  EXPECT_GE(c.afterDate, before);
  EXPECT_LE(c.afterDate, after);
  // The before date defaults to the same second as the after date.
  EXPECT_EQ(c.beforeDate, c.afterDate);
  EXPECT_EQ(c.startTime, fresh.startTime);
  EXPECT_EQ(c.incremental, 1);
  EXPECT_EQ(c.pattern, fresh.pattern);
  EXPECT_EQ(c.compression, 2);
  EXPECT_EQ(c.daily, 1);
  EXPECT_EQ(c.weekdays, fresh.weekdays);
  EXPECT_EQ(c.monthDays, fresh.monthDays);
  EXPECT_EQ(c.sizeUnit, 0);
  EXPECT_EQ(c.attrSystem, 2);
  EXPECT_EQ(c.selectWithSubdirectories, 1);
  EXPECT_EQ(c.fullEvery, 30);
  EXPECT_EQ(c.keepSets, 3);
  EXPECT_EQ(c.keepDays, 0);
  EXPECT_EQ(c.targetKind, 0);
  EXPECT_EQ(c.targetDirectory, s.Target());
}

// Each case must give exit code 2 with its message and leave both the file list and configuration
// 1 as they were.
TEST(SlCtlSettingsTest, BadOptionsAreRefusedAndWriteNothing) {
  EngineScratch s;
  ASSERT_EQ(SlCtlRun("create --name Existing --target " + Quote(s.Target())).exitCode, 0);
  const std::string existing = ReadFile(s.ConfigPath("1"));
  const std::set<std::string> files = AppFiles(s);
  const std::string ok = "create --name A --target " + Quote(s.Target()) + " ";
  // The same create prefix takes one bad option per case; a password on the command line is
  // refused in every spelling, and an include pattern with a newline is refused for its control
  // character.
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {ok + "--password secret", "never taken from the command line"},
      {ok + "--password=secret", "never taken from the command line"},
      {ok + "--passwd secret", "never taken from the command line"},
      {ok + "--compression 4", "--compression takes 0, 1, 2 or 3"},
      {ok + "--schedule yearly", "--schedule takes daily, weekly or monthly"},
      {ok + "--weekdays mon,funday", "--weekdays takes"},
      {ok + "--monthdays 0", "--monthdays takes"},
      {ok + "--monthdays 32", "--monthdays takes"},
      {ok + "--at 25:00", "--at takes a time HH:MM"},
      {ok + "--start tomorrow", "--start takes"},
      {ok + "--after 2026-13-01", "--after takes"},
      {ok + "--older -1", "--older takes"},
      {ok + "--more-than 1000000", "--more-than takes"},
      {ok + "--size-unit tb", "--size-unit takes"},
      {ok + "--age-unit fortnights", "--age-unit takes"},
      {ok + "--attr-hidden maybe", "--attr-hidden takes yes, no or any"},
      {ok + "--date-kind birth", "--date-kind takes"},
      {ok + "--full=yes", "--full takes no value"},
      {ok + "--frobnicate 1", "unknown option --frobnicate"},
      {ok + "stray", "unexpected argument stray"},
      {ok + "--pattern", "--pattern needs a value"},
      {ok + "--pattern a/b", "--pattern takes"},
      {ok + "--source /nonexistent/folder", "there is no file or folder /nonexistent/folder"},
      {ok + "--source " + Quote(s.Source() + "/a=b"), "must not contain \"=\""},
      {ok + "--remove-source /x", "is not a source"},
      {ok + "--include " + Quote("*.txt\n1098=injected"), "control characters"},
      {ok + "--password-file /nonexistent/pw", "cannot read the password file"},
      {ok + "--password-stdin", "no password on standard input"},
      {"create --name " + Quote(std::string(101, 'n')) + " --target /x", "longer than 100 characters"},
      {"create --name " + Quote("two\nlines") + " --target /x", "control characters"},
      {"create --name A --target 'ftp://u@bad host/x'", "is not a server name"},
      {"create --name A --target ftp://u@host:70000/x", "is not a server name"},
      {"create --name A --target mega:Stowline", "mega:/Folder"},
      {"create --name A --target rclone:", "rclone:remote:path"},
      {"create --name A --target rclone:--config=/x", "rclone:remote:path"},
      {"create --target " + Quote(s.Target()), "needs a name"},
      {"create --name A", "needs a target"},
      {"create --name EXISTING --target /x", "configuration 1 is already named"},
      {"edit 1 --compression 9", "--compression takes"},
      {"edit 1 --name ''", "needs a name"},
      {"edit 1", "needs at least one setting"},
      {"edit", "needs a configuration number"},
      {"verify 1 someday", "is not a date"},
      {"log 1 --restore extra", "wrong number of arguments"},
      {"help frobnicate", "unknown command frobnicate"},
  };
  for (const auto& c : cases) {
    auto run = SlCtlRun(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.args << ": " << run.output;
    EXPECT_TRUE(Contains(run.output, c.message)) << c.args << ": " << run.output;
    EXPECT_EQ(AppFiles(s), files) << c.args;
    EXPECT_EQ(ReadFile(s.ConfigPath("1")), existing) << c.args;
  }
}

// Show prints only whether a password is set, an edit changes many settings at once, log needs a
// run first, and delete removes the configuration and its log but not the archives.
TEST(SlCtlSettingsTest, ShowEditDeleteAndLogs) {
  EngineScratch s;
  WriteFile(s.Source("f.txt"), "shown");
  auto created = SlCtlRun("create --name Shown --source " + Quote(s.Source()) + " --target " +
                              Quote(s.Target()) + " --user ann --password-stdin",
                          "s3cret-Pw\n");
  ASSERT_EQ(created.exitCode, 0) << created.output;
  // The password is stored scrambled only.
  EXPECT_FALSE(Contains(ReadFile(s.ConfigPath("1")), Utf16("s3cret")));

  auto shown = SlCtlRun("show 1");
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  // Values a new configuration gets by default, in show's own wording.
  for (const std::string& line : std::vector<std::string>{"name: Shown\n", "type: incremental\n", "password: (set)\n", "user: ann\n",
                                  "schedule: daily\n", "at: 09:00\n", "source: " + s.Source() + "\n",
                                  "target: " + s.Target() + "\n", "compression: 2\n", "attr-system: any\n",
                                  "full-every: 30 days\n", "keep-sets: 3\n", "keep-days: 0 (no limit)\n"})
    EXPECT_TRUE(Contains(shown.output, line)) << line << shown.output;
  EXPECT_FALSE(Contains(shown.output, "s3cret")) << shown.output;

  // --no-password empties the stored password, and the source comes back as one without
  // subfolders.
  auto edited = SlCtlRun("edit 1 --schedule weekly --weekdays mon,fri --at 21:30 --full --no-password "
                         "--older 5 --age-unit weeks --clear-sources --source-no-subfolders " +
                         Quote(s.Source()));
  ASSERT_EQ(edited.exitCode, 0) << edited.output;
  shown = SlCtlRun("show 1");
  // The newer limit was never set, so it shows as off with its value 0.
  for (const char* line : {"schedule: weekly\n", "weekdays: mon,fri\n", "at: 21:30\n", "type: full\n",
                           "password: (none)\n", "older: 5\n", "age-unit: weeks\n", "newer: off (0)\n"})
    EXPECT_TRUE(Contains(shown.output, line)) << line << shown.output;
  EXPECT_TRUE(Contains(shown.output, "source-no-subfolders: " + s.Source() + "\n")) << shown.output;

  // Before any run there is no backup log, which gives exit code 1.
  auto noLog = SlCtlRun("log 1");
  EXPECT_EQ(noLog.exitCode, 1);
  EXPECT_TRUE(Contains(noLog.output, "has no backup log yet")) << noLog.output;
  ASSERT_EQ(SlCtlRun("backup 1").exitCode, 0);
  auto log = SlCtlRun("log 1");
  EXPECT_EQ(log.exitCode, 0);
  EXPECT_EQ(log.output, s.LogText("1"));
  // No restore has run, so there is no restore log either.
  EXPECT_EQ(SlCtlRun("log 1 --restore").exitCode, 1);

  auto deleted = SlCtlRun("delete 1");
  EXPECT_EQ(deleted.exitCode, 0) << deleted.output;
  EXPECT_FALSE(fs::exists(s.ConfigPath("1")));
  EXPECT_FALSE(fs::exists(LogPath(s.ConfigPath("1"), false)));
  EXPECT_EQ(s.TargetFiles().size(), 1u);  // the archives stay
  // Once deleted, show and delete both report the unknown configuration with 1.
  EXPECT_EQ(SlCtlRun("show 1").exitCode, 1);
  EXPECT_EQ(SlCtlRun("delete 1").exitCode, 1);
}

// Each full backup is a backup set of its own: keeping one set leaves the
// newest archive; a dry run says the same and removes nothing.
TEST(SlCtlSettingsTest, PruneAppliesTheKeepRules) {
  EngineScratch s;
  WriteFile(s.Source("a.txt"), "a\n");
  // --keep-sets 0 keeps every set; the pattern puts the second into each archive name, so runs a
  // second apart give three archives.
  ASSERT_EQ(SlCtlRun("create --name Sets --full --keep-sets 0 --source " + Quote(s.Source()) + " --target " +
                     Quote(s.Target()) + " --pattern " + Quote("Sets \\YYYY\\MM\\DD\\hh\\mm\\ss"))
                .exitCode,
            0);
  for (int run = 0; run < 3; ++run) {
    if (run) NextSecond();
    ASSERT_EQ(SlCtlRun("backup 1").exitCode, 0);
  }
  // A .zip in the target that does not fit the pattern is not one of the configuration's archives
  // and survives every prune.
  WriteFile(s.Target("Sets notes.zip"), "not an archive of ours\n");
  std::vector<std::string> archives = s.TargetFiles();
  ASSERT_EQ(archives.size(), 4u);

  // Bad keep values and prune misuse give 2, an unknown configuration 1, each with its message.
  const struct {
    const char* args;
    int code;
    const char* says;
  } refused[] = {
      {"edit 1 --keep-sets many", 2, "--keep-sets takes a number of sets"},
      {"edit 1 --keep-days -1", 2, "--keep-days takes a number of days"},
      {"edit 1 --full-every", 2, "--full-every needs a value"},
      {"prune", 2, "wrong number of arguments"},
      {"prune 7", 1, "there is no configuration 7"},
  };
  for (const auto& c : refused) {
    auto r = SlCtlRun(c.args);
    EXPECT_EQ(r.exitCode, c.code) << c.args;
    EXPECT_TRUE(Contains(r.output, c.says)) << c.args << "\n" << r.output;
  }
  // With --keep-sets 0 prune has nothing to remove.
  EXPECT_EQ(SlCtlRun("prune 1").output, "Nothing to remove: every backup set is kept\n");

  ASSERT_EQ(SlCtlRun("edit 1 --keep-sets 1 --keep-days 0").exitCode, 0);
  EXPECT_TRUE(Contains(SlCtlRun("show 1").output, "keep-sets: 1\n"));
  auto dry = SlCtlRun("prune 1 --dry-run");
  EXPECT_EQ(dry.exitCode, 0) << dry.output;
  // The dry run names the two oldest archives and leaves the target's file list unchanged.
  EXPECT_EQ(dry.output, "Would remove: " + archives[0] + "\nWould remove: " + archives[1] + "\n");
  EXPECT_EQ(s.TargetFiles(), archives);

  auto pruned = SlCtlRun("prune 1");
  EXPECT_EQ(pruned.exitCode, 0) << pruned.output;
  EXPECT_EQ(pruned.output, "Removed: " + archives[0] + "\nRemoved: " + archives[1] + "\n");
  // Only the newest archive and the foreign file remain, and the dates list shrinks to one line.
  EXPECT_EQ(s.TargetFiles(), (std::vector<std::string>{archives[2], archives[3]}));
  auto dates = SlCtlRun("dates 1");
  EXPECT_EQ(std::count(dates.output.begin(), dates.output.end(), '\n'), 1) << dates.output;
}

// An incremental chain of two runs: the second archive holds only the new c.txt, yet restoring its
// date gives the whole source tree. Damage, removal and truncation then fail only the dates whose
// chain uses that archive.
TEST(SlCtlSettingsTest, FolderTargetBackupVerifyAndRestore) {
  EngineScratch s;
  WriteFile(s.Source("docs/a.txt"), "alpha content of the first run");
  WriteFile(s.Source("docs/b.bin"), RandomBytes(20000, 5));
  auto created = SlCtlRun("create --name Folder --incremental --compression 0 --source " + Quote(s.Source()) +
                          " --target " + Quote(s.Target()) + " --pattern " +
                          Quote("Backup \\YYYY\\MM\\DD\\hh\\mm\\ss"));
  ASSERT_EQ(created.exitCode, 0) << created.output;
  ASSERT_EQ(SlCtlRun("backup 1").exitCode, 0);
  NextSecond();
  WriteFile(s.Source("docs/c.txt"), "charlie content of the second run");
  ASSERT_EQ(SlCtlRun("backup 1").exitCode, 0);

  auto dates = SlCtlRun("dates 1");
  ASSERT_EQ(dates.exitCode, 0);
  const std::string first = FirstWord(dates.output);
  // The second date is the first word of the second output line.
  const std::string second = FirstWord(dates.output.substr(dates.output.find('\n') + 1));
  const std::vector<std::string> archives = s.TargetFiles();
  ASSERT_EQ(archives.size(), 2u);

  auto verified = SlCtlRun("verify 1");
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "OK       " + archives[0] + " (2 files)")) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "OK       " + archives[1] + " (1 files)")) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "All 2 archives are intact.")) << verified.output;

  ScratchDir out("slctl");
  ASSERT_EQ(SlCtlRun("restore 1 " + second + " " + Quote(out / "into")).exitCode, 0);
  EXPECT_EQ(Tree(out / "into/source"), Tree(s.Source()));

  // A changed byte in a member of the second archive: only chains through it fail.
  FlipByteOf(s.Target(archives[1]), "charlie content");
  verified = SlCtlRun("verify 1");
  EXPECT_EQ(verified.exitCode, 1) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "DAMAGED  " + archives[1] + "\n")) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "member source/docs/c.txt: CRC-32 mismatch")) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "OK       " + archives[0])) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "1 of 2 archives are damaged or missing.")) << verified.output;
  // The first date's chain does not reach the damaged archive, so it verifies and that archive is
  // not mentioned.
  auto chain = SlCtlRun("verify 1 " + first);
  EXPECT_EQ(chain.exitCode, 0) << chain.output;
  EXPECT_FALSE(Contains(chain.output, archives[1])) << chain.output;
  EXPECT_EQ(SlCtlRun("verify 1 " + second).exitCode, 1);

  // A missing archive is named, by the whole set and by the chains that need it.
  fs::remove(s.Target(archives[0]));
  verified = SlCtlRun("verify 1");
  EXPECT_EQ(verified.exitCode, 1);
  // The missing archive is named both in the full check and in the first date's chain, which needs
  // it.
  EXPECT_TRUE(Contains(verified.output, "MISSING  " + archives[0] + "\n")) << verified.output;
  chain = SlCtlRun("verify 1 " + first);
  EXPECT_EQ(chain.exitCode, 1);
  EXPECT_TRUE(Contains(chain.output, "MISSING  " + archives[0])) << chain.output;

  // A truncated archive (a run killed while writing) is damaged too.
  std::string bytes = ReadFile(s.Target(archives[1]));
  WriteFile(s.Target(archives[1]), bytes.substr(0, bytes.size() / 2));
  verified = SlCtlRun("verify 1 " + second);
  EXPECT_EQ(verified.exitCode, 1);
  EXPECT_TRUE(Contains(verified.output, "DAMAGED  " + archives[1])) << verified.output;
  EXPECT_EQ(SlCtlRun("verify 1 1").exitCode, 1) << "no backup up to 1970";
}

// The FTP test server's home folder holds the uploaded archive, so the test can damage it directly
// on disk.
TEST(SlCtlSettingsTest, FtpTargetBackupVerifyAndRestore) {
  EngineScratch s;
  FtpTestServer server;
  // The backups folder exists before the server starts.
  fs::create_directories(server.home() + "/backups");
  ASSERT_TRUE(server.Start());
  WriteFile(s.Source("over/ftp.txt"), "sent over FTP and checked");
  // The password comes on standard input; the target carries the user name before the host.
  auto created = SlCtlRun("create --name FTP --full --source " + Quote(s.Source()) + " --target " +
                              Quote("ftp://" + std::string(FtpTestServer::kUser) + "@" + server.Host() +
                                    "/backups/") + " --password-stdin --compression 0",
                          std::string(FtpTestServer::kPassword) + "\n");
  ASSERT_EQ(created.exitCode, 0) << created.output;
  auto shown = SlCtlRun("show 1");
  // Show gives the target as host and path without the user or the trailing slash, and lists the
  // user on its own line.
  EXPECT_TRUE(Contains(shown.output, "target: ftp://" + server.Host() + "/backups\n")) << shown.output;
  EXPECT_TRUE(Contains(shown.output, "user: stowtest\n")) << shown.output;
  EXPECT_FALSE(Contains(shown.output, FtpTestServer::kPassword)) << shown.output;

  auto backup = SlCtlRun("backup 1");
  ASSERT_EQ(backup.exitCode, 0) << backup.output;
  const std::string date = FirstWord(SlCtlRun("dates 1").output);
  auto verified = SlCtlRun("verify 1 " + date);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "(1 files)")) << verified.output;
  ScratchDir out("slctl");
  ASSERT_EQ(SlCtlRun("restore 1 " + date + " " + Quote(out / "into")).exitCode, 0);
  EXPECT_EQ(Tree(out / "into/source"), Tree(s.Source()));

  std::vector<std::string> stored;
  // One full run leaves exactly one file in the backups folder.
  for (const auto& e : fs::directory_iterator(server.home() + "/backups")) stored.push_back(e.path());
  ASSERT_EQ(stored.size(), 1u);
  FlipByteOf(stored[0], "checked");
  verified = SlCtlRun("verify 1");
  EXPECT_EQ(verified.exitCode, 1) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "DAMAGED  " + fs::path(stored[0]).filename().string()))
      << verified.output;
}

// Runs against the cloud emulator, with the Cloud settings of the application folder pointing the
// client at it and at its CA file.
TEST(SlCtlSettingsTest, CloudTargetBackupVerifyAndRestore) {
  EngineScratch s;
  ScratchDir tmp("slctl-tmp");
  // TMPDIR points at a scratch folder for this test and the slctl runs it starts.
  ScopedEnv tmpdir("TMPDIR", tmp.Path());
  EmulatorProcess emulator;
  ASSERT_EQ(emulator.Start(600), "");
  // The process id keeps this account name apart from that of any other test process using the
  // emulator.
  const std::string email = "slctl" + std::to_string(::getpid()) + "@example.com";
  const std::string password = "cloud \"pass\" 1";
  // JsonEscape carries the quotes in the password through into the account request.
  std::string account = emulator.Control(
      "account", "{\"email\":\"" + JsonEscape(email) + "\",\"password\":\"" + JsonEscape(password) + "\"}");
  ASSERT_TRUE(Contains(account, "user_handle")) << account;
  AppSettings settings(s.AppFolder());
  ASSERT_TRUE(settings.Set("Cloud", "ApiUrl", emulator.api()));
  ASSERT_TRUE(settings.Set("Cloud", "SiteUrl", "https://site.example"));
  ASSERT_TRUE(settings.Set("Cloud", "AppKey", "TestKey1"));
  ASSERT_TRUE(settings.Set("Cloud", "CaFile", emulator.ca_file()));
  // The password reaches slctl through --password-file rather than standard input.
  const std::string passwordFile = tmp / "password";
  WriteFile(passwordFile, password + "\n");

  WriteFile(s.Source("in/the/cloud.txt"), "uploaded and read back");
  // --user carries the account email, and mega:/Stowline/Server is the cloud folder.
  auto created = SlCtlRun("create --name Cloud --full --source " + Quote(s.Source()) +
                          " --target mega:/Stowline/Server --user " + Quote(email) + " --password-file " +
                          Quote(passwordFile));
  ASSERT_EQ(created.exitCode, 0) << created.output;
  // A cloud configuration carries the session keys as the desktop program's does.
  const ProfileDocument doc = ProfileFile::Load(s.ConfigPath("1"));
  // Each of sid, seq, key and uh must be present in the Settings section right after create.
  for (const char16_t* key : {u"sid", u"seq", u"key", u"uh"}) EXPECT_TRUE(doc.Get(u"Settings", key).has_value());
  EXPECT_TRUE(Contains(SlCtlRun("show 1").output, "target: mega:/Stowline/Server\n"));

  auto backup = SlCtlRun("backup 1");
  ASSERT_EQ(backup.exitCode, 0) << backup.output;
  const std::string date = FirstWord(SlCtlRun("dates 1").output);
  auto verified = SlCtlRun("verify 1");
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "All 1 archives are intact.")) << verified.output;
  ScratchDir out("slctl");
  auto restored = SlCtlRun("restore 1 " + date + " " + Quote(out / "into"));
  ASSERT_EQ(restored.exitCode, 0) << restored.output;
  EXPECT_EQ(Tree(out / "into/source"), Tree(s.Source()));

  // A recorded backup whose archive the cloud folder does not hold is missing.
  ASSERT_EQ(SlCtlRun("edit 1 --pattern " + Quote("Other \\YYYY\\MM\\DD\\hh\\mm\\ss")).exitCode, 0);
  verified = SlCtlRun("verify 1");
  EXPECT_EQ(verified.exitCode, 1) << verified.output;
  EXPECT_TRUE(Contains(verified.output, "MISSING  ")) << verified.output;
}

// Every command on a configuration whose target is an rclone remote (rclone's
// local backend in the scratch folder); no password is asked for or stored.
TEST(SlCtlSettingsTest, RcloneTargetCommands) {
  // Skips when rclone is not installed at /usr/bin/rclone.
  if (!fs::exists("/usr/bin/rclone")) GTEST_SKIP() << "rclone is not installed";
  EngineScratch s;
  ScratchDir remote("slctl-rclone");
  // RCLONE_CONFIG points rclone at a configuration with one local remote named disk.
  ScopedEnv config("RCLONE_CONFIG", remote / "rclone.conf");
  WriteFile(remote / "rclone.conf", "[disk]\ntype = local\n");
  // The remote path holds a space, a semicolon and quotes, and show must print it back unchanged.
  const std::string location = "disk:" + remote.Path() + "/Sicherung; 'eins'";
  WriteFile(s.Source("notes \xC3\xA9t\xC3\xA9.txt"), "kept through rclone\n");

  auto created = SlCtlRun("create --name Remote --incremental --source " + Quote(s.Source()) + " --target " +
                          Quote("rclone:" + location));
  ASSERT_EQ(created.exitCode, 0) << created.output;
  // No password note or prompt is printed for an rclone target.
  EXPECT_FALSE(Contains(created.output, "password")) << created.output;
  EXPECT_TRUE(Contains(SlCtlRun("show 1").output, "target: rclone:" + location + "\n"));
  EXPECT_TRUE(Contains(SlCtlRun("show 1").output, "password: (none)\n"));

  auto backup = SlCtlRun("backup 1");
  ASSERT_EQ(backup.exitCode, 0) << backup.output;
  const std::string date = FirstWord(SlCtlRun("dates 1").output);
  auto archives = SlCtlRun("archives 1");
  EXPECT_EQ(archives.exitCode, 0) << archives.output;
  EXPECT_TRUE(Contains(archives.output, ".zip")) << archives.output;
  auto contents = SlCtlRun("contents 1 " + date);
  EXPECT_EQ(contents.exitCode, 0) << contents.output;
  EXPECT_TRUE(Contains(contents.output, "notes \xC3\xA9t\xC3\xA9.txt")) << contents.output;
  auto verified = SlCtlRun("verify 1");
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  ScratchDir out("slctl-rclone-out");
  auto restored = SlCtlRun("restore 1 " + date + " " + Quote(out / "into"));
  ASSERT_EQ(restored.exitCode, 0) << restored.output;
  EXPECT_EQ(Tree(out / "into/source"), Tree(s.Source()));

  // Completion offers the configured remotes after "rclone:" (bash-completion's
  // helpers stood in for by the simplest forms).
  const std::string script =
      "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${words[cword]};"
      " prev=${words[cword-1]}; }; _filedir() { :; }; _get_comp_words_by_ref() { whole=${words[cword]}; };"
      " __ltrim_colon_completions() { :; }; . " STOWLINE_SOURCE_DIR "/cli/slctl.bash-completion;"
      " COMP_WORDS=(slctl create --target rclone:d); COMP_CWORD=3; _slctl; echo \"${COMPREPLY[*]}\"";
  // Completing "rclone:d" offers the one configured remote.
  EXPECT_EQ(RunCommand("bash -c " + Quote(script)).output, "rclone:disk:\n");

  // Another remote that is not configured: the run says so.
  ASSERT_EQ(SlCtlRun("edit 1 --target rclone:elsewhere:backups").exitCode, 0);
  EXPECT_TRUE(Contains(SlCtlRun("show 1").output, "target: rclone:elsewhere:backups\n"));
  auto failed = SlCtlRun("backup 1");
  EXPECT_NE(failed.exitCode, 0);
  EXPECT_TRUE(Contains(failed.output, "The rclone remote is not configured")) << failed.output;
}

// Each command answers both "help command" and "command --help" with exit 0 and its usage line,
// and the completion script offers commands, options, option values and configuration numbers.
TEST(SlCtlSettingsTest, EveryCommandHasHelpAndACompletion) {
  for (const char* command : {"list", "backup", "dates", "archives", "contents", "find", "restore",
                              "restore-archive", "create", "edit", "show", "delete", "log", "verify", "help"}) {
    for (const std::string& args : {std::string("help ") + command, std::string(command) + " --help"}) {
      auto run = SlCtlRun(args);
      EXPECT_EQ(run.exitCode, 0) << args;
      EXPECT_TRUE(Contains(run.output, std::string("Usage: slctl ") + command)) << args << ": " << run.output;
    }
  }
  EXPECT_TRUE(Contains(SlCtlRun("help create").output, "--attr-readonly"));

  // The completion script with the two helpers of bash-completion it uses.
  EngineScratch s;
  // One configuration exists so that completion has the number 1 to offer.
  ASSERT_EQ(SlCtlRun("create --name Completed --target " + Quote(s.Target())).exitCode, 0);
  // Sources the completion script with minimal versions of the two bash-completion helpers it
  // calls, puts the cursor on the last word and prints the replies.
  auto complete = [](const std::string& words) {
    const std::string script =
        "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${words[cword]};"
        " prev=${words[cword-1]}; }; _filedir() { :; }; . " STOWLINE_SOURCE_DIR "/cli/slctl.bash-completion;"
        " COMP_WORDS=(" + words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _slctl; echo \"${COMPREPLY[*]}\"";
    return RunCommand("bash -c " + Quote(script)).output;
  };
  EXPECT_EQ(complete("slctl cre"), "create\n");
  EXPECT_EQ(complete("slctl edit 1 --sched"), "--schedule\n");
  EXPECT_EQ(complete("slctl edit 1 --schedule w"), "weekly\n");
  // An empty word after verify offers the configuration numbers and --help.
  EXPECT_EQ(complete("slctl verify ''"), "1 --help\n");
  EXPECT_EQ(complete("slctl fi"), "find\n");
  EXPECT_EQ(complete("slctl restore 1 1700000000 /tmp --or"), "--original\n");
  EXPECT_EQ(complete("slctl restore 1 1700000000 --pa"), "--path\n");
  EXPECT_EQ(complete("slctl backup 1 --q"), "--quiet\n");
}

}  // namespace
}  // namespace stowline
