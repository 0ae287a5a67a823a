// Backups through the engine to a real FTP server on loopback, checked with
// independent ZIP tools after downloading the archives with Python's ftplib.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/AppFolder.h"
#include "config/AppSettings.h"
#include "config/BackupConfiguration.h"
#include "config/ConfigFile.h"
#include "config/Scrambler.h"
#include "engine/CZipper.h"
#include "engine/RetentionTestSupport.h"
#include "engine/ZipWriter.h"
#include "targets/FtpTestServer.h"
#include "tests/TestSupport.h"

namespace stowline {
namespace {

using testing::Quote;
using testing::RandomBytes;
using testing::RunCommand;
using testing::ScratchDir;
using testing::ScopedEnv;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

struct RunOutcome {
  std::string result;
  bool succeeded = false;
  std::vector<std::string> progress;
};

class FtpBackupTest : public ::testing::Test {
 protected:
  FtpBackupTest() : xdg_("XDG_CONFIG_HOME", scratch_ / "config") {}

  void SetUp() override {
    appFolder_ = ApplicationFolder(true);
    ASSERT_FALSE(appFolder_.empty());
    configuration_ = ConfigurationPath(appFolder_, "1");
    source_ = scratch_ / "source";
    testing::WriteFile(source_ + "/notes.txt", "first version of the notes\n");
    testing::WriteFile(source_ + "/Photos 2024/beach.raw", RandomBytes(300000, 1));
    testing::WriteFile(source_ + "/Photos 2024/Gr\xC3\xBC\xC3\x9F" "e.txt", "hello\n");
    std::filesystem::create_directories(source_ + "/empty folder");
    std::filesystem::create_directories(server_.home() + "/backups");
    ASSERT_TRUE(server_.Start());
  }

  void TearDown() override { ZipWriter::SetVolumeThresholdForTesting(0); }

  void WriteConfiguration(bool incremental, const std::string& password, std::string host = "") {
    if (host.empty()) host = server_.Host();
    BackupConfiguration c = BackupConfiguration::NewConfiguration(std::time(nullptr));
    c.number = 1;
    c.name = "FTP backup";
    c.full = incremental ? 0 : 1;
    c.incremental = incremental ? 1 : 0;
    c.pattern = "Backup \\YYYY\\MM\\DD\\hh\\mm\\ss";
    c.targetKind = 1;
    c.targetDirectory = "ftp://" + host + "/backups";
    c.userName = FtpTestServer::kUser;
    c.password = password;
    c.selection = {{source_, 3}};
    ASSERT_TRUE(c.Save(configuration_, Scrambler::FromSettings(AppSettings(appFolder_))));
  }

  // Runs one backup; `onArchiving` is called on the engine's thread when the
  // engine reports its first file.
  RunOutcome Backup(std::function<void()> onArchiving = nullptr) {
    std::atomic<bool> stop{false};
    std::mutex textMutex;
    RunControl control;
    control.stopEvent = &stop;
    control.textMutex = &textMutex;
    RunOutcome outcome;
    bool called = false;
    control.window = [&](int) {
      outcome.progress.push_back(control.statusText);
      if (onArchiving && !called && control.statusText.rfind("Archiving file", 0) == 0) {
        called = true;
        onArchiving();
      }
    };
    CZipper(configuration_, &control).Backup();
    outcome.result = control.resultText;
    outcome.succeeded = control.succeeded;
    return outcome;
  }

  // Downloads the folder's files with ftplib into a new local folder.
  std::vector<std::string> Fetch(const std::string& into) {
    CommandResult r = RunCommand(
        "/usr/bin/python3 " + Quote(std::string(STOWLINE_SOURCE_DIR) + "/tests/ftp_server/ftp_fetch.py") +
        " --port " + std::to_string(server_.port()) + " --user " + Quote(FtpTestServer::kUser) +
        " --password " + Quote(FtpTestServer::kPassword) + " --folder /backups --out " + Quote(into));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return Lines(r.output);
  }

  // Member names of an archive as Python's zipfile sees them, after its own
  // CRC check of every member ("ok" first when all members check out).
  std::vector<std::string> ZipfileNames(const std::string& archive) {
    CommandResult r = RunCommand(
        "/usr/bin/python3 -c " +
        Quote("import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "print('ok' if z.testzip() is None else 'bad')\n"
              "for n in z.namelist(): print(n)\n") +
        " " + Quote(archive));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return Lines(r.output);
  }

  // Extracts `archive` with unzip and compares the tree with the source.
  void ExpectSameTree(const std::string& archive) {
    std::string out = scratch_ / "unzipped";
    std::filesystem::remove_all(out);
    // Python's zipfile rather than unzip: it honours the UTF-8 name flag
    // whatever the locale.
    CommandResult unzip = RunCommand(
        "/usr/bin/python3 -c " +
        Quote("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n") +
        " " + Quote(archive) + " " + Quote(out));
    ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
    CommandResult diff = RunCommand("diff -r " + Quote(source_) + " " + Quote(out + "/source"));
    EXPECT_EQ(diff.exitCode, 0) << diff.output;
  }

  std::string ReadLog() { return testing::ReadFile(LogPath(configuration_, false)); }

  using CommandResult = testing::CommandResult;

  ScratchDir scratch_{"stowline-ftp-run"};
  ScopedEnv xdg_;
  FtpTestServer server_;
  std::string appFolder_, configuration_, source_;
};

// "ok" from the CRC check, then the members of the source tree: members are
// named from the selected folder's parent.
const std::vector<std::string> kAllMembers = {
    "ok", "source/", "source/Photos 2024/", "source/empty folder/",
    "source/Photos 2024/Gr\xC3\xBC\xC3\x9F" "e.txt", "source/Photos 2024/beach.raw",
    "source/notes.txt"};

TEST_F(FtpBackupTest, FullBackupIsAWholeArchiveOnTheServer) {
  WriteConfiguration(false, FtpTestServer::kPassword);
  RunOutcome run = Backup();
  ASSERT_TRUE(run.succeeded) << run.result << "\n" << ReadLog();
  EXPECT_EQ(run.result, "Success");

  std::string local = scratch_ / "fetched";
  std::vector<std::string> files = Fetch(local);
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files[0].rfind("Backup ", 0), 0u);
  std::string archive = local + "/" + files[0];
  CommandResult test = RunCommand("unzip -t " + Quote(archive));
  EXPECT_EQ(test.exitCode, 0) << test.output;

  EXPECT_EQ(ZipfileNames(archive), kAllMembers);
  ExpectSameTree(archive);
}

TEST_F(FtpBackupTest, VolumesAreRenamedOnTheServerAndJoin) {
  // The engine looks at the volume size after each 1 MiB block it reads.
  ZipWriter::SetVolumeThresholdForTesting(64 * 1024);
  testing::WriteFile(source_ + "/Photos 2024/film.raw", RandomBytes(3500000, 2));
  WriteConfiguration(false, FtpTestServer::kPassword);
  RunOutcome run = Backup();
  ASSERT_TRUE(run.succeeded) << run.result << "\n" << ReadLog();

  std::string local = scratch_ / "fetched";
  std::vector<std::string> files = Fetch(local);
  ASSERT_GE(files.size(), 4u);  // 300 kB of random bytes over 64 kB volumes
  std::string base = files.back().substr(0, files.back().size() - 4);
  std::vector<std::string> expected;
  for (size_t i = 1; i < files.size(); ++i) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".z%02zu", i);
    expected.push_back(base + suffix);
  }
  expected.push_back(base + ".zip");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);

  std::string joined = local + "/joined.zip";
  CommandResult join = RunCommand("cd " + Quote(local) + " && zip -q -s 0 " + Quote(base + ".zip") +
                                  " --out joined.zip");
  ASSERT_EQ(join.exitCode, 0) << join.output;
  CommandResult test = RunCommand("unzip -t " + Quote(joined));
  EXPECT_EQ(test.exitCode, 0) << test.output;
  std::vector<std::string> names = ZipfileNames(joined);
  std::vector<std::string> expectedNames = kAllMembers;
  expectedNames.insert(expectedNames.begin() + 4, "source/Photos 2024/film.raw");
  EXPECT_EQ(names, expectedNames);
  ExpectSameTree(joined);
}

TEST_F(FtpBackupTest, IncrementalRunReadsTheCatalogueOverFtp) {
  WriteConfiguration(true, FtpTestServer::kPassword);
  RunOutcome first = Backup();
  ASSERT_TRUE(first.succeeded) << first.result << "\n" << ReadLog();

  // A later second gives the next archive its own name.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  testing::WriteFile(source_ + "/notes.txt", "second version of the notes\n");
  testing::SetModificationTime(source_ + "/notes.txt", std::time(nullptr) + 60);
  testing::WriteFile(source_ + "/Photos 2024/new.txt", "new\n");
  RunOutcome second = Backup();
  ASSERT_TRUE(second.succeeded) << second.result << "\n" << ReadLog();

  std::vector<std::string> files = Fetch(scratch_ / "fetched");
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> names = ZipfileNames(scratch_ / ("fetched/" + files[1]));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "ok");
  std::set<std::string> memberFiles;
  for (const std::string& n : names) {
    if (n != "ok" && n.back() != '/') memberFiles.insert(n);
  }
  EXPECT_EQ(memberFiles,
            (std::set<std::string>{"source/notes.txt", "source/Photos 2024/new.txt"}));

  // Nothing changed since: the run archives nothing and leaves no archive.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  RunOutcome third = Backup();
  EXPECT_EQ(third.result, "Success - No new files or folders to backup") << ReadLog();
  EXPECT_EQ(Fetch(scratch_ / "fetched again").size(), 2u);
}

// An incremental restore reads both archives over FTP, the newer first.
TEST_F(FtpBackupTest, RestoreFromFtpGivesTheTreeBack) {
  WriteConfiguration(true, FtpTestServer::kPassword);
  ASSERT_TRUE(Backup().succeeded) << ReadLog();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  testing::WriteFile(source_ + "/notes.txt", "second version of the notes\n");
  testing::SetModificationTime(source_ + "/notes.txt", std::time(nullptr) + 60);
  ASSERT_TRUE(Backup().succeeded) << ReadLog();

  const Scrambler scrambler = Scrambler::FromSettings(AppSettings(appFolder_));
  BackupConfiguration c =
      BackupConfiguration::Load(configuration_, scrambler, BackupConfiguration::EngineDefaults());
  ASSERT_EQ(c.backupDates.size(), 2u);
  c.restoreTarget = scratch_ / "restored";
  c.restorePoint = std::to_string(c.backupDates.back().first);
  std::filesystem::create_directories(c.restoreTarget);
  ASSERT_TRUE(c.Save(configuration_, scrambler));

  FileMap files;
  CZipper(configuration_).ListBackupContents(files);
  ASSERT_FALSE(files.empty());
  RunControl control;
  CZipper(configuration_, &control).Restore(files);
  EXPECT_EQ(control.resultText, "Success") << testing::ReadFile(LogPath(configuration_, true));
  CommandResult diff =
      RunCommand("diff -r " + Quote(source_) + " " + Quote(c.restoreTarget + "/source"));
  EXPECT_EQ(diff.exitCode, 0) << diff.output;
}

// Restarts the server so that it dies abruptly once an upload has received
// 1.5 MB, and gives the source 4 MB of incompressible data.
void DieDuringUpload(FtpTestServer& server, const std::string& source) {
  for (int i = 0; i < 4; ++i) {
    testing::WriteFile(source + "/big/part" + std::to_string(i) + ".bin",
                       RandomBytes(1024 * 1024, 100 + i));
  }
  server.Stop();
  FtpTestServer::Options options;
  options.port = server.port();
  options.dieAfterBytes = 1500000;
  ASSERT_TRUE(server.Start(options));
}

// The last line of the log's LOG block.
std::string LastLogLine(const std::string& log) {
  std::vector<std::string> lines = Lines(log);
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].rfind("--------------- SUMMARY", 0) == 0) return lines[i - 1];
  return "";
}

// Each fault ends the run with a status that names it, counted for a retry
// exactly when it may pass by itself; the log ends with it and never shows a
// password. Once the fault is gone the next run succeeds, and the server
// holds the new archive and nothing unfinished.
TEST_F(FtpBackupTest, FaultsNameTheirCauseAndTheNextRunSucceeds) {
  struct Case {
    const char* what;
    std::function<void()> inject;
    std::string password;
    std::string host;  // empty: the test server
    std::vector<std::string> starts;  // the status begins with one of these
    bool transient;
  } cases[] = {
      {"wrong password", [] {}, "not the password", "",
       {"Failure - Login refused (12014): Wrong user name or password"}, false},
      {"server down", [this] { server_.Stop(); }, FtpTestServer::kPassword, "",
       {"Failure - Couldn't establish connection (12029): The connection was refused"}, true},
      {"name not resolved", [] {}, FtpTestServer::kPassword, "stowline-test.invalid",
       {"Failure - Couldn't establish connection (12007): The server name could not be resolved"}, true},
      {"server killed during the upload", [this] { DieDuringUpload(server_, source_); },
       FtpTestServer::kPassword, "",
       {"Failure - Couldn't upload file part (", "Failure - Couldn't close remote file ("}, true},
      {"folder missing", [this] { std::filesystem::remove_all(server_.home() + "/backups"); },
       FtpTestServer::kPassword, "",
       {"Failure - Couldn't store zip file (/backups/Backup "}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfiguration(false, c.password, c.host);
    c.inject();
    RunOutcome run = Backup();
    EXPECT_FALSE(run.succeeded);
    bool matched = false;
    for (const std::string& start : c.starts) matched = matched || run.result.rfind(start, 0) == 0;
    EXPECT_TRUE(matched) << run.result;
    EXPECT_NE(run.result, "Failure - Unknown error");
    EXPECT_EQ(ConfigFile::IsTransientFailure(run.result), c.transient) << run.result;
    EXPECT_EQ(ConfigFile::ReadText(configuration_, "FailureCount", "LastRun") == "1", c.transient);
    std::string log = ReadLog();
    EXPECT_EQ(LastLogLine(log), run.result) << log;
    EXPECT_EQ(log.find(c.password), std::string::npos) << log;
    EXPECT_NE(log.find("Files archived: 0\n"), std::string::npos) << log;

    // The fault goes: the next run succeeds and removes what this one left.
    std::filesystem::create_directories(server_.home() + "/backups");
    ASSERT_TRUE(server_.Start(FtpTestServer::Options{server_.port()}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    WriteConfiguration(false, FtpTestServer::kPassword);
    RunOutcome next = Backup();
    EXPECT_EQ(next.result, "Success") << ReadLog();
    std::vector<std::string> files = Fetch(scratch_ / (std::string("fetched ") + c.what));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].find(".partial"), std::string::npos);
    std::filesystem::remove_all(server_.home() + "/backups");
    std::filesystem::create_directories(server_.home() + "/backups");
  }
}

// A year of runs every fifth day (the folder test runs daily), a new set
// every thirty days and three sets kept:
// the server holds the newest three sets and nothing else of ours, its
// other files stay, and the kept dates restore from the server.
TEST_F(FtpBackupTest, AYearOfRunsKeepsTheNewestThreeSetsOnTheServer) {
  WriteConfiguration(true, FtpTestServer::kPassword);
  testing::SetRetention(configuration_, 30, 3, 0);
  const std::string backups = server_.home() + "/backups";
  const std::string pattern = "Backup \\YYYY\\MM\\DD\\hh\\mm\\ss";
  const std::string first = ArchiveName(pattern).Format(testing::DayTime(0));
  const std::vector<std::string> lookAlikes = {first + ".old", "Backup 20261345999999.zip", "readme.txt"};
  for (const std::string& name : lookAlikes) testing::WriteFile(backups + "/" + name, "not ours\n");
  int64_t now = 0;
  testing::ScopedClock clock(&now);

  auto trees = testing::RunDays(configuration_, source_, &now, 0, 364, 30, 5);

  std::vector<std::string> onServer;
  for (const auto& e : std::filesystem::directory_iterator(backups)) {
    const std::string name = e.path().filename().string();
    if (std::find(lookAlikes.begin(), lookAlikes.end(), name) == lookAlikes.end()) onServer.push_back(name);
    else EXPECT_EQ(testing::ReadFile(e.path().string()), "not ours\n");
  }
  std::sort(onServer.begin(), onServer.end());
  EXPECT_EQ(onServer, testing::ArchiveNames(pattern, 300, 360, 5));
  std::vector<int64_t> dates = testing::RecordedDates(configuration_);
  ASSERT_FALSE(dates.empty());
  EXPECT_EQ(dates.front(), testing::DayTime(300));
  EXPECT_EQ(dates.size(), 13u);
  for (int day : {300, 315, 325, 330, 355, 360}) {
    SCOPED_TRACE("day " + std::to_string(day));
    const std::string into = scratch_ / ("day" + std::to_string(day));
    ASSERT_EQ(testing::RestoreAt(configuration_, testing::DayTime(day), into), "Success");
    EXPECT_EQ(testing::RegularFiles(into + "/source"), trees[testing::DayTime(day)]);
  }
}

}  // namespace
}  // namespace stowline
