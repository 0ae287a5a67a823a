#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <random>
#include <set>
#include <thread>

#include "engine/CZipper.h"
#include "engine/CZipperImplementation.h"
#include "engine/EngineTestSupport.h"
#include "fsenum/PathMatch.h"
#include "platform/NamedEvent.h"
#include "targets/CFileSystemWrapper.h"
#include "targets/FolderFileFunctions.h"
#include "targets/TargetFactory.h"

namespace stowline {
namespace {

using namespace stowline::testing;

// The member lines of zipcheck.py keyed by name: {flags, method, external, size}.
std::map<std::string, std::vector<std::string>> Members(const std::string& check) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream lines(check);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("member\t", 0) != 0) continue;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
    out[fields[1]] = {fields[2], fields[3], fields[4], fields[5], fields[6]};
  }
  return out;
}

std::vector<std::string> Zips(const EngineScratch& s) {
  std::vector<std::string> zips;
  for (const std::string& name : s.TargetFiles())
    if (name.size() > 4 && name.substr(name.size() - 4) == ".zip") zips.push_back(s.Target(name));
  return zips;
}

class BackupRunTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ZipWriter::SetVolumeThresholdForTesting(0);
    SetTargetFactoryForTesting(nullptr);
    CZipperImplementation::SetSleepForTesting(nullptr);
    CZipperImplementation::SetBlockReadHookForTesting(nullptr);
  }

  void MakeTree() {
    WriteFile(s.Source("docs/a.txt"), "hello\n");
    WriteFile(s.Source("docs/Über ñandú.txt"), "non-ascii name\n");
    WriteFile(s.Source("docs/deep/er/data.bin"), RandomBytes(300000, 1));
    WriteFile(s.Source("docs/deep/er/text.txt"), std::string(200000, 'x'));
    fs::create_directories(s.Source("empty"));
    WriteFile(s.Source("readonly.txt"), "do not touch\n");
    ::chmod(s.Source("readonly.txt").c_str(), 0444);
    WriteFile(s.Source("zero"), "");
    // Neither may hang or loop the scan: the FIFO is left out, the link is
    // archived as a link.
    ASSERT_EQ(::mkfifo(s.Source("fifo").c_str(), 0600), 0);
    fs::create_directory_symlink(s.Source(), s.Source("docs/loop"));
  }

  void Run(const std::string& number, RunControl* control = nullptr) {
    CZipper engine(s.ConfigPath(number), control);
    engine.Backup();
  }

  EngineScratch s;
};

TEST_F(BackupRunTest, FullBackupOfADesktopConfigurationPassesEveryPeer) {
  MakeTree();
  s.InstallConfig("7");
  Run("7");

  EXPECT_EQ(s.LastResult("7"), "Success");
  EXPECT_EQ(ConfigFile::ReadText(s.ConfigPath("7"), "FailureCount", "LastRun"), "0");
  auto dates = ConfigFile::ReadBackupDates(s.ConfigPath("7"));
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(dates[0].second, "Success");
  EXPECT_EQ(std::to_string(dates[0].first), ConfigFile::ReadText(s.ConfigPath("7"), "Date", "LastRun"));

  auto zips = Zips(s);
  ASSERT_EQ(zips.size(), 1u);
  EXPECT_TRUE(PathMatchSpec(fs::path(zips[0]).filename().string(), "Backup ????-??-?? ??????.zip"));
  auto test = RunCommand("unzip -t " + Quote(zips[0]));
  EXPECT_EQ(test.exitCode, 0) << test.output;
  auto info = RunCommand("zipinfo " + Quote(zips[0]));
  EXPECT_EQ(info.exitCode, 0) << info.output;
  auto sevenZip = RunCommand("7z t " + Quote(zips[0]));
  EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;

  ScratchDir out("extract");
  auto check = PythonZipCheck(zips[0], out.Path());
  ASSERT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("comment\t1057=0\\n1035=Backup \\YYYY-\\MM-\\DD \\hh\\mm\\ss\\n"),
            std::string::npos)
      << check.output;
  auto members = Members(check.output);
  std::set<std::string> names;
  for (const auto& [name, fields] : members) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"source/", "source/docs/", "source/docs/deep/",
                                          "source/docs/deep/er/", "source/empty/",
                                          "source/docs/a.txt", "source/docs/Über ñandú.txt",
                                          "source/docs/deep/er/data.bin",
                                          "source/docs/deep/er/text.txt", "source/readonly.txt",
                                          "source/zero", "source/docs/loop"}));
  EXPECT_EQ(std::stoul(members["source/docs/loop"][2]) >> 16, 0120777u);
  EXPECT_EQ(members["source/docs/loop"][3], std::to_string(s.Source().size()));
  // Files stream with data descriptors and UTF-8 names; folders are stored.
  EXPECT_EQ(std::stoi(members["source/docs/a.txt"][0]) & 0x808, 0x808);
  EXPECT_EQ(members["source/docs/a.txt"][1], "8");
  EXPECT_EQ(members["source/empty/"][1], "0");
  EXPECT_EQ(std::stoul(members["source/empty/"][2]) & 0x10, 0x10u);
  EXPECT_EQ(std::stoul(members["source/readonly.txt"][2]) & 0x01, 0x01u);
  EXPECT_EQ(members["source/zero"][3], "0");
  for (const char* file : {"docs/a.txt", "docs/Über ñandú.txt", "docs/deep/er/data.bin", "zero"})
    EXPECT_EQ(ReadFile(out / (std::string("source/") + file)), ReadFile(s.Source(file))) << file;

  // Info-ZIP's unzip restores the names and permissions as well.
  ScratchDir unzipped("unzip");
  auto extract = RunCommand("LC_ALL=C.UTF-8 unzip -q " + Quote(zips[0]) + " -d " + Quote(unzipped.Path()));
  ASSERT_EQ(extract.exitCode, 0) << extract.output;
  EXPECT_EQ(ReadFile(unzipped / "source/docs/Über ñandú.txt"), "non-ascii name\n");
  struct stat mode;
  ASSERT_EQ(::stat((unzipped / "source/readonly.txt").c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0222, 0u);

  const std::string log = s.LogText("7");
  EXPECT_NE(log.find("Configuration name: Фотографии & Docs\n"), std::string::npos);
  EXPECT_NE(log.find("Target directory: " + s.Target() + "/\n"), std::string::npos);
  EXPECT_NE(log.find("Added file: source/docs/Über ñandú.txt\n"), std::string::npos);
  EXPECT_NE(log.find("Total files: 7\nFiles archived: 7\nFiles failed: 0\nFiles skipped: 0\n"
                     "Files filtered out: 0\nFolders archived: 5\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.substr(log.size() - 24), "Overall status: Success\n");
  struct stat st;
  ASSERT_EQ(::stat(LogPath(s.ConfigPath("7"), false).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(BackupRunTest, IncrementalRunsArchiveOnlyWhatChanged) {
  MakeTree();
  s.InstallConfig("3", {{"1057", "1"}, {"1053", "0"}});
  Run("3");
  EXPECT_EQ(s.LastResult("3"), "Success");
  ASSERT_EQ(Zips(s).size(), 1u);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new archive name
  Run("3");
  EXPECT_EQ(s.LastResult("3"), "Success - No new files or folders to backup");
  EXPECT_EQ(Zips(s).size(), 1u);  // nothing left behind
  EXPECT_NE(s.LogText("3").find("Files skipped: 7\n"), std::string::npos) << s.LogText("3");

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteFile(s.Source("docs/deep/er/text.txt"), "changed");
  SetModificationTime(s.Source("docs/deep/er/text.txt"), ::time(nullptr) + 10);
  fs::create_directories(s.Source("docs/new empty"));
  Run("3");
  EXPECT_EQ(s.LastResult("3"), "Success");
  auto zips = Zips(s);
  ASSERT_EQ(zips.size(), 2u);
  auto check = PythonZipCheck(zips[1]);
  ASSERT_EQ(check.exitCode, 0) << check.output;
  std::set<std::string> names;
  for (const auto& [name, fields] : Members(check.output)) names.insert(name);
  // The changed file, the folders on its way, and the new empty folder.
  EXPECT_EQ(names, (std::set<std::string>{"source/", "source/docs/", "source/docs/deep/",
                                          "source/docs/deep/er/", "source/docs/new empty/",
                                          "source/docs/deep/er/text.txt"}));
  auto dates = ConfigFile::ReadBackupDates(s.ConfigPath("3"));
  EXPECT_EQ(dates.size(), 3u);
}

TEST_F(BackupRunTest, IncrementalComparesTheArchivedTime) {
  WriteFile(s.Source("f.txt"), "x");
  const time_t odd = 1700000001;  // exact beside the MS-DOS time 1700000000
  SetModificationTime(s.Source("f.txt"), odd);
  s.InstallConfig("4", {{"1057", "1"}, {"1053", "0"}});
  Run("4");
  ASSERT_EQ(s.LastResult("4"), "Success");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Run("4");
  EXPECT_EQ(s.LastResult("4"), "Success - No new files or folders to backup");
  SetModificationTime(s.Source("f.txt"), odd + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Run("4");
  EXPECT_EQ(s.LastResult("4"), "Success");
  EXPECT_NE(s.LogText("4").find("Added file: source/f.txt"), std::string::npos);
}

// Members of archives written before exact times were kept: the size and
// the two-second MS-DOS time decide.
TEST_F(BackupRunTest, ArchivesWithoutExactTimesKeepTheEvenSecondRule) {
  // The fixture holds source/old.txt ("old copy\n", 10:00:00) and
  // source/sub/other.txt ("other\n", 10:00:04) of 2020-06-15, local time.
  auto local = [](int second) {
    std::tm t{};
    t.tm_year = 120, t.tm_mon = 5, t.tm_mday = 15, t.tm_hour = 10, t.tm_isdst = -1;
    t.tm_sec = second;
    return std::mktime(&t);
  };
  const struct {
    std::string content;  // of old.txt
    int second;
    bool archived;
  } cases[] = {
      {"new copy\n", 1, false},  // same size, same two seconds: not seen
      {"new copy\n", 2, true},
      {"a longer new copy\n", 0, true},  // other size, same time
  };
  s.InstallConfig("6", {{"1057", "1"}, {"1053", "0"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content + std::to_string(c.second));
    for (const std::string& name : s.TargetFiles()) fs::remove(s.Target(name));
    fs::copy_file(STOWLINE_SOURCE_DIR "/engine/testdata/before-exact-times.zip",
                  s.Target("Backup 2020-06-15 100010.zip"));
    WriteFile(s.Source("old.txt"), c.content);
    SetModificationTime(s.Source("old.txt"), local(c.second));
    WriteFile(s.Source("sub/other.txt"), "other\n");
    SetModificationTime(s.Source("sub/other.txt"), local(5));
    Run("6");
    const std::string log = s.LogText("6");
    EXPECT_EQ(s.LastResult("6"), c.archived ? "Success" : "Success - No new files or folders to backup");
    EXPECT_EQ(log.find("Added file: source/old.txt\n") != std::string::npos, c.archived) << log;
    EXPECT_NE(log.find(c.archived ? "Files skipped: 1\n" : "Files skipped: 2\n"), std::string::npos) << log;
  }
}

// The archived copy carries the times the file had before it was read, so a
// change made during the read is taken by the next run.
TEST_F(BackupRunTest, AFileRewrittenWhileItIsReadIsTakenAgain) {
  const time_t before = 1700000000;
  WriteFile(s.Source("f.txt"), "first");
  SetModificationTime(s.Source("f.txt"), before);
  int rewrites = 0;
  CZipperImplementation::SetBlockReadHookForTesting([&rewrites, before](const std::string& path) {
    if (path.size() < 6 || path.substr(path.size() - 6) != "/f.txt" || rewrites++ > 0) return;
    WriteFile(path, "again");  // same size, same two seconds
    SetModificationTime(path, before + 1);
  });
  s.InstallConfig("15", {{"1057", "1"}, {"1053", "0"}});
  Run("15");
  CZipperImplementation::SetBlockReadHookForTesting(nullptr);
  ASSERT_EQ(s.LastResult("15"), "Success");
  EXPECT_EQ(rewrites, 1);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new archive name
  Run("15");
  EXPECT_EQ(s.LastResult("15"), "Success") << s.LogText("15");
  EXPECT_NE(s.LogText("15").find("Added file: source/f.txt\n"), std::string::npos);
  auto zips = Zips(s);
  ASSERT_EQ(zips.size(), 2u);
  ScratchDir out("extract");
  auto check = PythonZipCheck(zips[1], out.Path());
  ASSERT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(ReadFile(out / "source/f.txt"), "again");
}

TEST_F(BackupRunTest, IncrementalNeverOverwritesAnEarlierArchiveOfTheSameName) {
  WriteFile(s.Source("f.txt"), "x");
  s.InstallConfig("5", {{"1057", "1"}, {"1053", "0"}, {"1035", "Daily \\YYYY\\MM\\DD"}});
  Run("5");
  ASSERT_EQ(s.LastResult("5"), "Success");
  auto before = ReadFile(Zips(s).at(0));
  Run("5");  // same day, same name, nothing new
  EXPECT_EQ(s.LastResult("5"), "Failure - Archive already exists (" + Zips(s).at(0) + ")");
  EXPECT_EQ(ReadFile(Zips(s).at(0)), before);
}

TEST_F(BackupRunTest, LargeFilesSpanVolumesThatJoinBack) {
  ZipWriter::SetVolumeThresholdForTesting(1000000);  // checked after each 1 MiB block
  WriteFile(s.Source("big.bin"), RandomBytes(3500000, 2));
  WriteFile(s.Source("small.txt"), "small");
  s.InstallConfig("8", {{"1035", "Split"}});
  Run("8");
  ASSERT_EQ(s.LastResult("8"), "Success") << s.LogText("8");
  EXPECT_EQ(s.TargetFiles(), (std::vector<std::string>{"Split.z01", "Split.z02", "Split.z03", "Split.zip"}));
  auto join = RunCommand("cd " + Quote(s.Target()) + " && zip -q -s 0 Split.zip --out whole.zip && unzip -t whole.zip");
  EXPECT_EQ(join.exitCode, 0) << join.output;
  ScratchDir out("extract");
  auto check = PythonZipCheck(s.Target("whole.zip"), out.Path());
  ASSERT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(ReadFile(out / "source/big.bin"), ReadFile(s.Source("big.bin")));
  EXPECT_EQ(ReadFile(out / "source/small.txt"), "small");
}

// While a run writes, its archive and volumes carry temporary names; the
// final names appear only once the whole archive is written.
TEST_F(BackupRunTest, ArchivesAndVolumesGetTheirFinalNamesOnlyWhenComplete) {
  // Reading runs up to 16 MiB ahead of writing: the file is large enough to
  // be still read while volumes are written.
  ZipWriter::SetVolumeThresholdForTesting(4000000);  // checked after each 1 MiB block
  WriteFile(s.Source("big.bin"), RandomBytes(24000000, 2));
  WriteFile(s.Source("small.txt"), "small");
  s.InstallConfig("16", {{"1035", "Split"}});
  std::set<std::string> seen;
  CZipperImplementation::SetBlockReadHookForTesting([this, &seen](const std::string&) {
    for (const std::string& name : s.TargetFiles()) seen.insert(name);
  });
  Run("16");
  ASSERT_EQ(s.LastResult("16"), "Success") << s.LogText("16");
  for (const std::string& name : seen)
    EXPECT_EQ(name.find(".stowline-16.partial"), name.size() - 20) << name;
  EXPECT_TRUE(seen.count("Split.z01.stowline-16.partial"));
  EXPECT_TRUE(seen.count("Split.zip.stowline-16.partial"));
  EXPECT_EQ(s.TargetFiles(), (std::vector<std::string>{"Split.z01", "Split.z02", "Split.z03", "Split.z04",
                                                       "Split.z05", "Split.zip"}));
  auto join = RunCommand("cd " + Quote(s.Target()) + " && zip -q -s 0 Split.zip --out whole.zip && unzip -t whole.zip");
  EXPECT_EQ(join.exitCode, 0) << join.output;
}

// A run removes what killed runs of its configuration left, and nothing else.
TEST_F(BackupRunTest, LeftoversOfKilledRunsGoAndForeignFilesStay) {
  WriteFile(s.Source("f.txt"), "x");
  s.InstallConfig("17", {{"1035", "Set \\YYYY\\MM\\DD\\hh\\mm\\ss"}});
  const std::vector<std::string> ours = {"Set 20250101000000.zip.stowline-17.partial",
                                         "Set 20250101000000.z01.stowline-17.partial"};
  const std::vector<std::string> foreign = {
      "Set 20250101000000.zip.stowline-18.partial",  // another configuration's
      "Set 20250101000000.zip.stowline-1.partial",
      "Set 20250101000000.zip.partial",  // another program's
      "Other 20250101000000.zip.stowline-17.partial",
      "Set 2025.zip.stowline-17.partial",  // not the pattern
      "Set 20250101000000.zip",            // an archive the engine did not write
  };
  for (const std::string& name : ours) WriteFile(s.Target(name), "left by a killed run");
  for (const std::string& name : foreign) WriteFile(s.Target(name), "not ours");
  fs::create_directories(s.Target("Set 20250101000001.zip.stowline-17.partial"));
  Run("17");
  ASSERT_EQ(s.LastResult("17"), "Success") << s.LogText("17");
  const std::string log = s.LogText("17");
  for (const std::string& name : ours) {
    EXPECT_FALSE(fs::exists(s.Target(name))) << name;
    EXPECT_NE(log.find("Removed unfinished archive of an earlier run: " + name + "\n"), std::string::npos) << log;
  }
  for (const std::string& name : foreign) EXPECT_EQ(ReadFile(s.Target(name)), "not ours") << name;
  EXPECT_TRUE(fs::is_directory(s.Target("Set 20250101000001.zip.stowline-17.partial")));
  // The engine's listings never take a temporary name for an archive.
  std::vector<CArchiveInfo> archives;
  CZipper(s.ConfigPath("17"), nullptr).FindArchives(archives);
  for (const CArchiveInfo& a : archives) EXPECT_EQ(a.name.find("partial"), std::string::npos) << a.name;
  EXPECT_EQ(archives.size(), 2u);  // this run's and the foreign one
}

TEST_F(BackupRunTest, StopRequestsEndTheRunAndLeaveNoArchive) {
  WriteFile(s.Source("f.txt"), "x");
  s.InstallConfig("9");
  {
    // The scheduler's event, as a running scheduler holds it.
    auto event = NamedEvent::Create(kStopEventName, true);
    ASSERT_NE(event, nullptr);
    event->Set();
    Run("9");
    EXPECT_EQ(s.LastResult("9"), "Failure - Backup was interrupted");
  }
  std::atomic<bool> stop{true};
  std::mutex mutex;
  RunControl control;
  control.stopEvent = &stop;
  control.textMutex = &mutex;
  Run("9", &control);
  EXPECT_EQ(control.resultText, "Failure - Backup was interrupted");
  EXPECT_FALSE(control.succeeded);
  EXPECT_TRUE(Zips(s).empty());
  // With neither record nor event nobody asked for a stop.
  Run("9");
  EXPECT_EQ(s.LastResult("9"), "Success");
}

TEST_F(BackupRunTest, FailuresAreRecordedWithTheirTexts) {
  const struct {
    std::map<std::string, std::string> settings;
    std::string status;
    std::string failureCount;
  } cases[] = {
      {{{"1105", "/nonexistent/target"}}, "Failure - Target directory doesn't exist (/nonexistent/target)", "1"},
      {{{"1105", ""}}, "Failure - Target directory doesn't exist ()", "1"},
      {{{"1170", "7"}}, "Failure - Unknown target kind (7)", ""},
  };
  for (const auto& c : cases) {
    s.InstallConfig("11", c.settings);
    Run("11");
    EXPECT_EQ(s.LastResult("11"), c.status);
    EXPECT_EQ(ConfigFile::ReadText(s.ConfigPath("11"), "FailureCount", "LastRun"), c.failureCount);
    EXPECT_NE(s.LogText("11").find("Overall status: " + c.status), std::string::npos);
    fs::remove(s.ConfigPath("11"));
  }
  // A configuration that does not exist leaves no trace at all.
  Run("404");
  EXPECT_FALSE(fs::exists(s.ConfigPath("404")));
  EXPECT_FALSE(fs::exists(LogPath(s.ConfigPath("404"), false)));
}

// A target that stages archives and fails its first uploads.
class FlakyUploadTarget : public CFileSystemWrapper {
 public:
  explicit FlakyUploadTarget(int failures) : failures_(failures) {}
  bool NeedsUpload() override { return true; }
  bool BeginUpload(std::string&) override {
    ++attempts;
    parts_ = 0;
    return true;
  }
  bool UploadPart(bool& healthy, int& percent, std::string& error) override {
    if (attempts <= failures_) {
      healthy = false;
      error = "Failure - Couldn't upload file part (-3)";
      return false;
    }
    percent = ++parts_ * 50;
    return parts_ < 2;
  }
  bool EndUpload(bool cancel, std::string&) override { return !cancel; }
  void DiscardLocalCopy() override { ++discards; }

  static inline int attempts = 0;
  static inline int discards = 0;

 private:
  int failures_;
  int parts_ = 0;
};

TEST_F(BackupRunTest, UploadsAreRetriedWithDoublingWaits) {
  WriteFile(s.Source("f.txt"), "x");
  s.InstallConfig("13");
  const struct {
    int failures;
    std::string status;
    int attempts;
    std::vector<int> waits;
  } cases[] = {
      {2, "Success", 3, {1024, 2048}},
      {99, "Failure - Couldn't upload file part (-3)", 6, {1024, 2048, 4096, 8192, 16384, 32768}},
  };
  for (const auto& c : cases) {
    std::vector<int> waits;
    CZipperImplementation::SetSleepForTesting([&waits](int ms) { waits.push_back(ms); });
    SetTargetFactoryForTesting([&c](int64_t) { return std::make_unique<FlakyUploadTarget>(c.failures); });
    FlakyUploadTarget::attempts = FlakyUploadTarget::discards = 0;
    Run("13");
    EXPECT_EQ(s.LastResult("13"), c.status);
    EXPECT_EQ(FlakyUploadTarget::attempts, c.attempts);
    EXPECT_EQ(FlakyUploadTarget::discards, 1);
    EXPECT_EQ(waits, c.waits);
  }
}

// A folder target whose archive writes fail once a volume holds `limit` bytes.
class FailingWriteTarget : public CFileSystemWrapper {
 public:
  void* GetFileFunctions(ZipFileFunctions& out) override {
    FillFolderFileFunctions(real_);
    out = real_;
    out.Write = [](void* opaque, void* stream, const void* buffer, size_t size) -> size_t {
      auto* self = static_cast<FailingWriteTarget*>(opaque);
      if (self->written_ + size > kLimit) return 0;
      self->written_ += size;
      return self->real_.Write(nullptr, stream, buffer, size);
    };
    out.Opaque = this;
    return this;
  }
  static constexpr size_t kLimit = 900000;

 private:
  ZipFileFunctions real_;
  size_t written_ = 0;
};

TEST_F(BackupRunTest, AFailedWriteInTheBlockThatFillsAVolumeFailsTheFile) {
  ZipWriter::SetVolumeThresholdForTesting(1000000);
  WriteFile(s.Source("big.bin"), RandomBytes(3500000, 4));
  s.InstallConfig("14", {{"1035", "Split"}});
  SetTargetFactoryForTesting([](int64_t) { return std::make_unique<FailingWriteTarget>(); });
  Run("14");
  EXPECT_EQ(s.LastResult("14").rfind("Failure - ", 0), 0u) << s.LastResult("14");
  const std::string log = s.LogText("14");
  EXPECT_NE(log.find("Files archived: 0\nFiles failed: 1\n"), std::string::npos) << log;
  EXPECT_TRUE(s.TargetFiles().empty());  // no volume of the broken archive is left
}

TEST(NotifyProgressTest, ThrottlesUnforcedNotificationsAndNeverBlocks) {
  EngineScratch s;
  std::mutex mutex;
  std::vector<int> posted;
  RunControl control;
  control.textMutex = &mutex;
  control.window = [&posted](int percent) { posted.push_back(percent); };
  CZipperImplementation engine(s.ConfigPath("1"), &control);
  engine.NotifyProgress("first", 10, false);
  engine.NotifyProgress("second", 20, false);  // same second: dropped
  engine.NotifyProgress("phase", 30, true);
  {
    std::lock_guard<std::mutex> busy(mutex);
    engine.NotifyProgress("busy", 40, true);  // lock taken: dropped, no wait
  }
  EXPECT_EQ(posted, (std::vector<int>{10, 30}));
  EXPECT_EQ(control.statusText, "phase");
  engine.NotifyProgress(std::string(300, 'y'), 50, true);
  EXPECT_EQ(control.statusText.size(), 259u);
}

}  // namespace
}  // namespace stowline
