/*
 * Backs up source trees through CZipper and restores them, then compares what comes back. The
 * RestoreTest fixture writes the date and folder into the config, lists the backup and restores
 * it. It then takes the result from the last "Overall status: " line of the restore log. Cases
 * cover volumes, exact times and modes, more than 65 535 members and a file beyond 4 GiB, and
 * links. They also cover incremental chains, the overwrite flag, members that try to leave the
 * restore folder, a missing archive, odd and unreadable names, and very long paths. Several
 * archives are also checked with unzip, 7z, Python's zipfile and bsdtar.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "engine/CZipper.h"
#include "engine/EngineTestSupport.h"
#include "engine/ZipReader.h"
#include "engine/ZipWriter.h"
#include "targets/FolderFileFunctions.h"

namespace stowline {
namespace {

using namespace stowline::testing;

std::map<std::string, std::string> Tree(const std::string& root) { return RegularFiles(root); }

class RestoreTest : public ::testing::Test {
 protected:
  // Puts the volume threshold back to 0 after every test, so one test's splitting never reaches
  // the next.
  void TearDown() override { ZipWriter::SetVolumeThresholdForTesting(0); }

  void Backup(const std::string& number) {
    CZipper engine(s.ConfigPath(number));
    engine.Backup();
  }

  // Lists and restores the date into `folder`; returns the file map.
  FileMap RestoreDate(const std::string& number, int64_t date, const std::string& folder,
                      const std::map<std::string, uint64_t>& flags = {}) {
    ProfileFile::Write(s.ConfigPath(number), "Settings", "1181", std::to_string(date));
    ProfileFile::Write(s.ConfigPath(number), "Settings", "1192", folder);
    FileMap files;
    {
      CZipper lister(s.ConfigPath(number));
      lister.ListBackupContents(files);
    }
    // Overrides restoreState for the named members; operator[] adds an entry for a name the
    // listing lacks.
    for (const auto& [name, flag] : flags) files[name].restoreState = flag;
    // Created only after the lister's scope has ended.
    CZipper restorer(s.ConfigPath(number));
    restorer.Restore(files);
    return files;
  }

  std::string RestoreResult(const std::string& number) {
    const std::string log = s.LogText(number, true);
    size_t at = log.rfind("Overall status: ");
    // The text after the last "Overall status: " (16 characters), without the log's final
    // character. For a log ending in "Overall status: Success\n" this gives "Success". It gives ""
    // when no such line exists.
    return at == std::string::npos ? "" : log.substr(at + 16, log.size() - at - 17);
  }

  std::vector<int64_t> Dates(const std::string& number) {
    std::vector<int64_t> dates;
    for (const auto& [time, result] : ConfigFile::ReadBackupDates(s.ConfigPath(number))) dates.push_back(time);
    return dates;
  }

  EngineScratch s;
  ScratchDir out{"restore"};
};

TEST_F(RestoreTest, RoundTripGivesBackTheTreeWithTimesAndModes) {
  // A 1 000 000-byte threshold with a 2 500 000-byte file forces several volumes, which the check
  // after the backup confirms.
  ZipWriter::SetVolumeThresholdForTesting(1000000);
  std::mt19937 random(7);
  std::string big(2500000, '\0');
  // Seeded with 7, so the bytes repeat from run to run. Random data hardly compresses, so the
  // member stays larger than the threshold.
  for (char& c : big) c = static_cast<char>(random());
  WriteFile(s.Source("docs/deep/big.bin"), big);  // spans volumes
  WriteFile(s.Source("docs/Über ñandú.txt"), "non-ascii\n");
  WriteFile(s.Source("zero"), "");
  WriteFile(s.Source("readonly.txt"), "keep\n");
  ::chmod(s.Source("readonly.txt").c_str(), 0444);
  fs::create_directories(s.Source("empty/inner"));
  SetModificationTime(s.Source("docs/Über ñandú.txt"), 1600000001, 987654321);
  s.InstallConfig("1");
  Backup("1");
  ASSERT_EQ(s.LastResult("1"), "Success") << s.LogText("1");
  ASSERT_GT(s.TargetFiles().size(), 1u);  // volumes

  FileMap files = RestoreDate("1", Dates("1").at(0), out / "into");
  EXPECT_EQ(RestoreResult("1"), "Success") << s.LogText("1", true);
  EXPECT_EQ(Tree(out / "into/source"), Tree(s.Source()));
  EXPECT_TRUE(fs::is_directory(out / "into/source/empty/inner"));
  struct stat st;
  ASSERT_EQ(::stat((out / "into/source/docs/Über ñandú.txt").c_str(), &st), 0);
  // The exact time the archive carries beside its two-second MS-DOS time.
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000001);
  // The archive keeps 100-ns steps, so 987654321 comes back as 987654300.
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654300);
  ASSERT_EQ(::stat((out / "into/source/readonly.txt").c_str(), &st), 0);
  // All three write bits stay cleared after the restore.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  const std::string log = s.LogText("1", true);
  // Four files: big.bin, the accented name, zero and readonly.txt; the empty folders are not
  // counted.
  EXPECT_NE(log.find("Total files: 4\nFiles restored: 4\nFiles skipped: 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Restore to directory: " + out / "into"), std::string::npos);
}

// Beyond the classic limits of the format: more than 65 535 members, and a
// file larger than 4 GiB (sparse, so it costs no disk space to make).
TEST_F(RestoreTest, SeventyThousandFilesBackUpRestoreAndFeedAnIncrementalRun) {
  // 70 000 empty files, 1000 to a folder: i / 1000 gives d0 to d69.
  for (int i = 0; i < 70000; ++i) WriteFile(s.Source("many/d" + std::to_string(i / 1000) + "/" + std::to_string(i)), "");
  // Overwrites one empty file with content, so its data can be checked after the restore.
  WriteFile(s.Source("many/d7/7001"), "data");
  s.InstallConfig("1", {{"1057", "1"}});
  Backup("1");
  ASSERT_EQ(s.LastResult("1"), "Success") << s.LogText("1").substr(0, 2000);
  CommandResult check = PythonZipCheck(s.Target(s.TargetFiles().at(0)));
  EXPECT_EQ(check.exitCode, 0) << check.output.substr(0, 2000);

  FileMap files = RestoreDate("1", Dates("1").at(0), out / "into");
  EXPECT_EQ(RestoreResult("1"), "Success");
  EXPECT_EQ(files.size(), 70000u);
  EXPECT_EQ(ReadFile(out / "into/source/many/d7/7001"), "data");
  EXPECT_TRUE(fs::exists(out / "into/source/many/d69/69999"));

  // Every file is known to the catalogue: the next run finds nothing new.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Backup("1");
  // The incremental run compares against the catalogue of all 70 000 members and finds every one
  // unchanged.
  EXPECT_EQ(s.LastResult("1"), "Success - No new files or folders to backup");
}

TEST_F(RestoreTest, AFileLargerThanFourGiBBacksUpAndRestoresWhole) {
  // 9 GiB / 2 = 4 831 838 208 bytes, past the 4 GiB that 32-bit sizes can hold.
  constexpr off_t kLarge = (9ll << 30) / 2;
  fs::create_directories(s.Source());
  {
    const std::string path = s.Source("disk.img");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sets the size without writing data, so the file is sparse.
    ASSERT_EQ(::ftruncate(fd, kLarge), 0);
    // A few marks, so that a misplaced piece shows.
    for (off_t at : {off_t{0}, off_t{1} << 32, kLarge - 5}) ASSERT_EQ(::pwrite(fd, "mark!", 5, at), 5);
    ::close(fd);
  }
  WriteFile(s.Source("after.txt"), "after\n");
  s.InstallConfig("1", {{"1057", "1"}});
  Backup("1");
  ASSERT_EQ(s.LastResult("1"), "Success") << s.LogText("1");
  const std::string archive = s.Target(s.TargetFiles().at(0));
  // unzip -tq tests every member's data against its CRC.
  CommandResult unzip = RunCommand("unzip -tq " + Quote(archive));
  EXPECT_EQ(unzip.exitCode, 0) << unzip.output;

  FileMap files = RestoreDate("1", Dates("1").at(0), out / "into");
  ASSERT_EQ(RestoreResult("1"), "Success") << s.LogText("1", true);
  EXPECT_EQ(fs::file_size(out / "into/source/disk.img"), static_cast<uintmax_t>(kLarge));
  // cmp compares the two files byte for byte; exit code 0 means they are identical.
  CommandResult same = RunCommand("cmp " + Quote(s.Source("disk.img")) + " " + Quote(out / "into/source/disk.img"));
  EXPECT_EQ(same.exitCode, 0) << same.output;
  fs::remove(out / "into/source/disk.img");

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Backup("1");
  // The 4.5 GiB file's size and time must match its catalogue entry, or it would be taken again.
  EXPECT_EQ(s.LastResult("1"), "Success - No new files or folders to backup");
}

// The text of the link at `path`, or "" when it is no link.
std::string LinkText(const std::string& path) {
  // Does not follow the link, so a dangling link still returns its text.
  return fs::is_symlink(path) ? fs::read_symlink(path).string() : "";
}

// lstat reports the entry itself, not the target of a link; the mask keeps the permission, setuid,
// setgid and sticky bits. If lstat fails, st stays zeroed and the result is 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(RestoreTest, LinksAndModesSurviveBackupRestoreAndUnzip) {
  WriteFile(s.Source("target.txt"), "target\n");
  WriteFile(s.Source("v2/inner/f.txt"), "in v2\n");
  WriteFile(s.Source("tool.sh"), "#!/bin/sh\n");
  ::chmod(s.Source("tool.sh").c_str(), 0750);
  WriteFile(s.Source("private/p.txt"), "p");
  ::chmod(s.Source("private").c_str(), 0700);
  // A link to a file, one to a folder, and a dangling relative link that leads above the source
  // folder.
  const std::map<std::string, std::string> links = {
      {"file link", "target.txt"}, {"current", "v2"}, {"dangling", "../nowhere/missing"}};
  for (const auto& [name, text] : links) fs::create_symlink(text, s.Source(name));
  s.InstallConfig("7");
  Backup("7");
  ASSERT_EQ(s.LastResult("7"), "Success") << s.LogText("7");

  // Link texts must match exactly. Reading through "current" proves the folder link was restored
  // as a working link.
  auto check = [&](const std::string& root, const std::string& who) {
    for (const auto& [name, text] : links) EXPECT_EQ(LinkText(root + "/" + name), text) << who << " " << name;
    EXPECT_EQ(ModeOf(root + "/tool.sh"), 0750u) << who;
    EXPECT_EQ(ModeOf(root + "/private"), 0700u) << who;
    EXPECT_EQ(ReadFile(root + "/v2/inner/f.txt"), "in v2\n") << who;
    EXPECT_EQ(ReadFile(root + "/current/inner/f.txt"), "in v2\n") << who;  // the folder link works
  };
  RestoreDate("7", Dates("7").at(0), out / "into");
  EXPECT_EQ(RestoreResult("7"), "Success") << s.LogText("7", true);
  EXPECT_EQ(Tree(out / "into/source"), Tree(s.Source()));
  check(out / "into/source", "restore");

  // Info-ZIP's unzip makes the same links and modes from a copy of the archive.
  std::string archive;
  // Keeps the last name TargetFiles returns.
  for (const std::string& name : s.TargetFiles()) archive = s.Target(name);
  ScratchDir unzipped("unzip");
  fs::copy_file(archive, unzipped / "copy.zip");
  auto extract = RunCommand("unzip -q " + Quote(unzipped / "copy.zip") + " -d " + Quote(unzipped / "x"));
  ASSERT_EQ(extract.exitCode, 0) << extract.output;
  check(unzipped / "x/source", "unzip");
}

TEST_F(RestoreTest, IncrementalRunTakesALinkWhoseTargetChanged) {
  s.InstallConfig("8", {{"1057", "1"}, {"1053", "0"}});
  WriteFile(s.Source("a"), "a");
  // Link text "a" is one byte long, like the "b" written later.
  fs::create_symlink("a", s.Source("current"));
  Backup("8");
  ASSERT_EQ(s.LastResult("8"), "Success") << s.LogText("8");

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new archive name
  Backup("8");
  // The second run, a second later, finds nothing changed, so the chain holds an empty step before
  // the link changes.
  EXPECT_EQ(s.LastResult("8"), "Success - No new files or folders to backup") << s.LogText("8");

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  fs::remove(s.Source("current"));
  fs::create_symlink("b", s.Source("current"));  // same length, newer link
  Backup("8");
  ASSERT_EQ(s.LastResult("8"), "Success") << s.LogText("8");
  // The incremental run logs the changed link as an added file.
  EXPECT_NE(s.LogText("8").find("Added file: source/current\n"), std::string::npos) << s.LogText("8");

  // back() is the newest of the three dates.
  RestoreDate("8", Dates("8").back(), out / "into");
  EXPECT_EQ(RestoreResult("8"), "Success") << s.LogText("8", true);
  EXPECT_EQ(LinkText(out / "into/source/current"), "b");
  EXPECT_EQ(ReadFile(out / "into/source/a"), "a");
}

// Three runs change, add and keep files. Restoring each date into its own folder must give back
// the tree as it stood right after that run, and the log must count every file.
TEST_F(RestoreTest, IncrementalChainRestoresEachDateFromTheNewestArchive) {
  s.InstallConfig("2", {{"1057", "1"}, {"1053", "0"}});
  WriteFile(s.Source("a.txt"), "a1");
  WriteFile(s.Source("b.txt"), "b1");
  std::vector<std::map<std::string, std::string>> trees;
  Backup("2");
  trees.push_back(Tree(s.Source()));

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteFile(s.Source("a.txt"), "a2");
  // Same length as "a1", so the time is moved 4 s ahead for the next run to see a change; b.txt
  // later gets 8 s.
  SetModificationTime(s.Source("a.txt"), ::time(nullptr) + 4);
  WriteFile(s.Source("sub/c.txt"), "c2");
  Backup("2");
  trees.push_back(Tree(s.Source()));

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteFile(s.Source("b.txt"), "b3");
  SetModificationTime(s.Source("b.txt"), ::time(nullptr) + 8);
  WriteFile(s.Source("d.txt"), "d3");
  Backup("2");
  trees.push_back(Tree(s.Source()));

  auto dates = Dates("2");
  ASSERT_EQ(dates.size(), 3u);
  for (size_t i = 0; i < dates.size(); ++i) {
    const std::string folder = out / ("date" + std::to_string(i));
    RestoreDate("2", dates[i], folder);
    EXPECT_EQ(RestoreResult("2"), "Success") << i << s.LogText("2", true);
    EXPECT_EQ(Tree(folder + "/source"), trees[i]) << "date " << i;
    const std::string log = s.LogText("2", true);
    EXPECT_NE(log.find("Files restored: " + std::to_string(trees[i].size()) + "\n"), std::string::npos) << log;
  }
  // The older copy of a.txt met after the newer one is skipped, not written.
  EXPECT_NE(s.LogText("2", true).find("File skipped: source/a.txt"), std::string::npos);
}

// Changes that keep a file within the two seconds of its MS-DOS time, or
// keep its time, are archived by the next incremental run and restored.
TEST_F(RestoreTest, IncrementalRunsTakeEveryChangeOfTimeOrSize) {
  // One fixed base time for every first-run copy.
  const time_t t = 1700000000;
  const long ns = 123456789;  // the archive keeps 100-ns steps
  const struct {
    std::string name;
    std::string second;  // content in the second run
    time_t seconds;      // time in the second run
    long nanoseconds;
  } cases[] = {
      {"other size.txt", "other content, longer", t + 1, 0},
      {"same size.txt", "new1", t + 1, 0},
      {"same second.txt", "new2", t, 500000000},
      {"same time.txt", "other size, same time", t, ns},
      {"unchanged.txt", "old4", t, ns},
  };
  s.InstallConfig("6", {{"1057", "1"}, {"1053", "0"}});
  for (size_t i = 0; i < std::size(cases); ++i) {
    WriteFile(s.Source(cases[i].name), "old" + std::to_string(i));
    SetModificationTime(s.Source(cases[i].name), t, ns);
  }
  Backup("6");
  ASSERT_EQ(s.LastResult("6"), "Success") << s.LogText("6");

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new archive name
  for (const auto& c : cases) {
    WriteFile(s.Source(c.name), c.second);
    SetModificationTime(s.Source(c.name), c.seconds, c.nanoseconds);
  }
  Backup("6");
  ASSERT_EQ(s.LastResult("6"), "Success") << s.LogText("6");
  const std::string log = s.LogText("6");
  // Four changed files are archived and the unchanged one is skipped.
  EXPECT_NE(log.find("Files archived: 4\nFiles failed: 0\nFiles skipped: 1\n"), std::string::npos) << log;

  RestoreDate("6", Dates("6").back(), out / "into");
  EXPECT_EQ(RestoreResult("6"), "Success") << s.LogText("6", true);
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFile(out / ("into/source/" + c.name)), c.second) << c.name;
    // Looked up in the backup log of the second run, captured above.
    const bool added = log.find("Added file: source/" + c.name + "\n") != std::string::npos;
    EXPECT_EQ(added, c.name != "unchanged.txt") << c.name;
    struct stat st;
    ASSERT_EQ(::stat((out / ("into/source/" + c.name)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, c.seconds) << c.name;
    // Nanoseconds are kept to 100-ns steps: 123456789 comes back as 123456700, and 500000000 is
    // unchanged.
    EXPECT_EQ(st.st_mtim.tv_nsec, c.nanoseconds / 100 * 100) << c.name;
  }
}

TEST_F(RestoreTest, ExistingFilesAreReplacedOnlyWithTheOverwriteFlag) {
  WriteFile(s.Source("f.txt"), "backed up");
  s.InstallConfig("3");
  Backup("3");
  const int64_t date = Dates("3").at(0);
  // A local copy already in the restore folder before the restore.
  WriteFile(out / "into/source/f.txt", "local");

  RestoreDate("3", date, out / "into");
  EXPECT_EQ(ReadFile(out / "into/source/f.txt"), "local");
  EXPECT_NE(s.LogText("3", true).find("File skipped: source/f.txt"), std::string::npos);
  // Skipping the existing file does not make the restore fail.
  EXPECT_EQ(RestoreResult("3"), "Success");

  // The overwrite flag on this member alone makes the restore replace the local copy.
  FileMap files = RestoreDate("3", date, out / "into", {{"source/f.txt", kRestoreOverwrite}});
  EXPECT_EQ(ReadFile(out / "into/source/f.txt"), "backed up");
  // The restore marks the member done by setting the kRestoreDone bit in its restoreState.
  EXPECT_TRUE(files["source/f.txt"].restoreState & kRestoreDone);
}

TEST_F(RestoreTest, HostileMembersNeverReachOutsideTheRestoreFolder) {
  // The archive is written by hand under a name following this config's pattern, holding 2020
  // dates.
  s.InstallConfig("4", {{"1035", "Hostile \\YYYY"}});
  // A planted link inside the restore folder that points outside it.
  fs::create_directories(out / "into");
  fs::create_directories(out / "outside");
  // A folder link inside the restore folder that points at "outside".
  fs::create_directory_symlink(out / "outside", out / "into/link");
  const std::string archive = s.Target("Hostile 2020.zip");
  // And a link in the archive that points outside, with a member below it.
  auto make = RunCommand("/usr/bin/python3 - " + Quote(archive) + " " + Quote(out / "outside") + R"( <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    link = zipfile.ZipInfo("evil", (2020, 1, 1, 0, 0, 0))
    link.external_attr = 0o120777 << 16
    z.writestr(link, sys.argv[2])
    z.writestr(zipfile.ZipInfo("evil/x.txt", (2020, 1, 1, 0, 0, 0)), "payload through a link")
    for name in ["../escape.txt", "/abs.txt", "a/../../b.txt", "link/x.txt", "ok.txt"]:
        z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), "payload " + name)
    z.writestr(zipfile.ZipInfo("crc.txt", (2020, 1, 1, 0, 0, 0)), "CORRUPTME")
data = open(sys.argv[1], "rb").read().replace(b"CORRUPTME", b"CORRUPTM3")
open(sys.argv[1], "wb").write(data)
EOF
)");
  ASSERT_EQ(make.exitCode, 0) << make.output;

  // tm_year counts from 1900, so 120 is 2020. Month 0 and day 1 give 1 January at local midnight,
  // and tm_isdst = -1 lets mktime decide daylight saving.
  std::tm t{};
  t.tm_year = 120;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  RestoreDate("4", std::mktime(&t), out / "into");
  // Nothing was written through either link.
  EXPECT_EQ(Tree(out / "outside"), (std::map<std::string, std::string>{}));
  EXPECT_FALSE(fs::exists(out / "escape.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  EXPECT_FALSE(fs::exists(out / "b.txt"));
  EXPECT_EQ(ReadFile(out / "into/ok.txt"), "payload ok.txt");
  EXPECT_FALSE(fs::exists(out / "into/crc.txt"));  // no file that looks complete
  const std::string log = s.LogText("4", true);
  for (const char* name : {"../escape.txt", "/abs.txt", "a/../../b.txt"})
    EXPECT_NE(log.find(std::string("Failure - Unsafe member name, not restored (") + name + ")"), std::string::npos) << name;
  // Writing below the planted link fails and is logged.
  EXPECT_NE(log.find("Failure - Couldn't create file (" + out / "into/link/x.txt" + ")"), std::string::npos) << log;
  // evil is restored as a link first, so its child cannot be created through it.
  EXPECT_NE(log.find("Failure - Couldn't create file (" + out / "into/evil/x.txt" + ")"), std::string::npos) << log;
  EXPECT_EQ(LinkText(out / "into/evil"), out / "outside");  // made as a link, never written through
  EXPECT_NE(log.find("Failure - Couldn't close file (" + out / "into/crc.txt" + ")"), std::string::npos) << log;
  // The overall result is the CRC failure on closing crc.txt.
  EXPECT_EQ(RestoreResult("4"), "Failure - Couldn't close file (" + out / "into/crc.txt" + ")");
  // Nothing but the restored file and the two links was left behind.
  std::set<std::string> left;
  // Lists only the direct entries of the restore folder.
  for (const auto& e : fs::directory_iterator(out / "into")) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"link", "evil", "ok.txt"}));
}

TEST_F(RestoreTest, MissingArchiveIsAPartialSuccess) {
  WriteFile(s.Source("f.txt"), "x");
  s.InstallConfig("5");
  Backup("5");
  const int64_t date = Dates("5").at(0);
  const std::string name = s.TargetFiles().at(0);
  // Deletes the only archive, so the date remains listed but cannot be read.
  fs::remove(s.Target(name));
  RestoreDate("5", date, out / "into");
  EXPECT_EQ(RestoreResult("5"), "Partial success - see log for details");
  EXPECT_NE(s.LogText("5", true).find("Failure - Archive not found or corrupted (" + name + ")"), std::string::npos);
}


// The names of an archive's members as our reader gives them.
std::set<std::string> MemberNames(const std::string& archive) {
  // Returns an empty set when the archive does not open. Iteration stops at the first non-OK step,
  // and members whose info fails are left out.
  std::set<std::string> names;
  ZipFileFunctions io;
  FillFolderFileFunctions(io);
  std::unique_ptr<ZipReader> reader;
  if (ZipReader::Open(archive, io, &reader) != kZipOk) return names;
  for (int r = reader->GoToFirstMember(); r == kZipOk; r = reader->GoToNextMember()) {
    ZipMemberEntry entry;
    if (reader->GetMemberInfo(&entry) == kZipOk) names.insert(entry.name);
  }
  return names;
}

// Every file the selection includes is in the archive or named in the run
// log with its cause, and what is archived comes back byte for byte: a path
// of 4000 bytes, names that are not UTF-8, control characters and accents
// as NFD forms them, beside a folder that may not be listed, one that may
// be read but not searched and a file that may not be read. The backup runs
// as an ordinary user, whom permissions stop.
TEST_F(RestoreTest, NothingIsLeftOutInSilenceAndNamesComeBackByteForByte) {
  std::map<std::string, std::string> readable = {
      {"plain.txt", "plain"},
      {"names/tab\there.txt", "tab"},
      {"names/new\nline.txt", "newline"},
      {"names/Latin-1 caf\xe9.txt", "latin-1"},
      {"names/nfd cafe\xcc\x81 nai\xcc\x88ve.txt", "nfd"},
      {"names/\xff\xfe folder/inside.txt", "inside"},
  };
  // Adds 101-byte components ("/" plus 100 'd') until the source path is within 110 bytes of 4000.
  // A file name then fills it to exactly 4000; the "- 1" leaves room for its "/".
  std::string deep = "deep";
  while (s.Source(deep).size() < 4000 - 110) deep += "/" + std::string(100, 'd');
  deep += "/" + std::string(4000 - s.Source(deep).size() - 1, 'f');
  ASSERT_EQ(s.Source(deep).size(), 4000u);
  readable[deep] = "deep";
  for (const auto& [name, data] : readable) WriteFile(s.Source(name), data);
  WriteFile(s.Source("locked/secret.txt"), "secret");
  WriteFile(s.Source("names-only/listed.txt"), "listed");
  WriteFile(s.Source("unreadable.txt"), "unreadable");
  // Incremental: a restore must read an archive whose run left files out.
  s.InstallConfig("1", {{"1057", "1"}});
  // Hands the scratch folder to the unprivileged user, so that the backup run as that user can
  // read it.
  GiveToUnprivilegedUser(fs::path(s.Source()).parent_path());
  ::chmod(s.Source("locked").c_str(), 0);
  ::chmod(s.Source("names-only").c_str(), 0444);
  ::chmod(s.Source("unreadable.txt").c_str(), 0);
  // The lambda's "ran" shows the backup ran to its end as the unprivileged user.
  ASSERT_EQ(AsUnprivilegedUser([this] {
              Backup("1");
              return std::string("ran");
            }),
            "ran");

  const std::string log = s.LogText("1");
  // Uses strerror's text for EACCES, as the log writes it after "): ".
  const std::string denied = std::string("): ") + std::strerror(EACCES) + "\n";
  EXPECT_NE(log.find("Failure - Couldn't read folder (" + s.Source("locked") + denied), std::string::npos) << log;
  EXPECT_NE(log.find("Failure - Couldn't read folder (" + s.Source("names-only") + denied), std::string::npos) << log;
  EXPECT_NE(log.find("Failure - Couldn't read file (" + s.Source("unreadable.txt") + ")"), std::string::npos) << log;
  // Folders that could not be read are not added to the archive.
  EXPECT_EQ(log.find("Added folder: source/locked/"), std::string::npos) << log;
  EXPECT_EQ(log.find("Added folder: source/names-only/"), std::string::npos) << log;
  // The one failed file is unreadable.txt.
  EXPECT_NE(log.find("Files archived: " + std::to_string(readable.size()) + "\nFiles failed: 1\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Folders failed: 2\n"), std::string::npos) << log;
  // rfind with position 0 tests for the prefix "Failure - ".
  EXPECT_EQ(s.LastResult("1").rfind("Failure - ", 0), 0u) << s.LastResult("1");

  ASSERT_EQ(s.TargetFiles().size(), 1u);
  const std::string archive = s.Target(s.TargetFiles()[0]);
  const std::set<std::string> members = MemberNames(archive);
  for (const auto& [name, data] : readable) EXPECT_EQ(members.count("source/" + name), 1u) << name;
  for (const char* absent : {"source/locked/", "source/names-only/", "source/unreadable.txt"})
    EXPECT_EQ(members.count(absent), 0u) << absent;
  // Every reader opens it and finds every member.
  auto unzip = RunCommand("unzip -t " + Quote(archive));
  EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
  auto sevenZip = RunCommand("7z t " + Quote(archive));
  EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
  auto python = RunCommand("/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                           "print(len(z.infolist()), z.testzip())' " + Quote(archive));
  // Python prints the member count and testzip's None when no member fails its CRC.
  EXPECT_EQ(python.output, std::to_string(members.size()) + " None\n");
  auto bsdtar = RunCommand("LC_ALL=C.UTF-8 bsdtar -tf " + Quote(archive));
  EXPECT_EQ(bsdtar.exitCode, 0) << bsdtar.output;

  FileMap files = RestoreDate("1", Dates("1").at(0), out / "into");
  EXPECT_EQ(RestoreResult("1"), "Success") << s.LogText("1", true);
  // Exactly the readable files come back; the left-out ones are absent.
  EXPECT_EQ(Tree(out / "into/source"), readable);

  // A C locale has no characters beyond ASCII, so bsdtar cannot show a UTF-8
  // name there; names that are not UTF-8 it shows as bytes.
  s.InstallConfig("2", {{"1050", "nfd *"}, {"1035", "Bytes"}});
  // Makes a second archive, Bytes.zip, from config 2; only bsdtar's exit code in the C locale is
  // checked.
  Backup("2");
  auto plain = RunCommand("LC_ALL=C bsdtar -tf " + Quote(s.Target("Bytes.zip")));
  EXPECT_EQ(plain.exitCode, 0) << plain.output;
}

// Source paths of any length the kernel allows: below the ZIP limit of
// 65 535 bytes a name is archived, compared by the next incremental run and
// restored; beyond it a file or folder is left out and named.
TEST_F(RestoreTest, PathsOfAnyLengthUpToTheArchiveLimit) {
  const std::string base = s.Source("chain");
  // at(depth) below takes the first depth levels of this chain; each level adds 201 bytes, so
  // at(20) is base plus 4020 bytes.
  const std::string chain = MakeFolderChain(base, 340, 200);
  // The destructor removes both trees even when an ASSERT leaves the test early.
  struct Cleanup {
    std::vector<std::string> trees;
    ~Cleanup() {
      for (const std::string& tree : trees) RemoveTree(tree);
    }
  } cleanup{{base, out / "into"}};
  const auto at = [&](int depth) { return chain.substr(0, base.size() + depth * 201); };
  const std::map<std::string, std::string> kept = {{at(20) + "/near.txt", "near"},
                                                   {at(100) + "/beyond PATH_MAX.txt", "far"}};
  for (const auto& [path, data] : kept) WriteLongFile(path, data);
  WriteLongFile(chain + "/beyond the archive.txt", "too far");
  // at(100) is longer than Linux's PATH_MAX of 4096, so it is a path longer than PATH_MAX.
  ASSERT_GT(at(100).size(), 4096u);
  // Member names begin at "source/": the folders whose name with its "/"
  // passes 65 535 bytes are left out, and the file at the bottom.
  int tooLong = 1;
  // tooLong starts at 1 for the bottom file. A folder's member is "source" plus its path below the
  // source folder plus a trailing "/", and the 7 bytes of "source/" account for both ends. Each
  // depth whose name passes kMaxNameBytes adds one.
  for (int depth = 1; depth <= 340; ++depth)
    tooLong += at(depth).size() - s.Source().size() + std::string("source/").size() > ZipWriter::kMaxNameBytes;
  ASSERT_GT(tooLong, 1);
  s.InstallConfig("3", {{"1057", "1"}});

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    if (run == 1) NextSecond();
    Backup("3");
    // The result counts every left-out file and folder.
    EXPECT_EQ(s.LastResult("3"), "Failure - Files or folders left out: " + std::to_string(tooLong) + " (see the log)");
    const std::string log = s.LogText("3");
    EXPECT_NE(log.find("Failure - Name too long for an archive (" + chain + "/beyond the archive.txt)\n"),
              std::string::npos);
    EXPECT_NE(log.find("Failure - Name too long for an archive (" + chain + ")\n"), std::string::npos);
    // The second run finds both files in the catalogue of the first.
    EXPECT_NE(log.find(run == 0 ? "Files archived: 2\nFiles failed: 1\nFiles skipped: 0\n"
                                : "Files archived: 0\nFiles failed: 1\nFiles skipped: 2\n"),
              std::string::npos);
  }
  FileMap files = RestoreDate("3", Dates("3").at(0), out / "into");
  EXPECT_EQ(RestoreResult("3"), "Success") << s.LogText("3", true);
  for (const auto& [path, data] : kept)
    EXPECT_EQ(ReadLongFile(out / "into/source" + path.substr(s.Source().size())), data);
}

}  // namespace
}  // namespace stowline
