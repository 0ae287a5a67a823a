// Backups compress and restores inflate on several threads; the archive,
// the restored tree and the log must be those of a single thread, and a stop
// must end the run promptly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <sstream>

#include "engine/CZipper.h"
#include "engine/CZipperImplementation.h"
#include "engine/EngineTestSupport.h"
#include "engine/ZipWriter.h"

namespace stowline {
namespace {

using namespace stowline::testing;

class ParallelBackupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CZipperImplementation::SetWorkerCountForTesting(-1);
    CZipperImplementation::SetBlockReadHookForTesting(nullptr);
    ZipWriter::SetVolumeThresholdForTesting(0);
  }

  // Text, noise, runs, an empty file, many small ones and a tree of folders
  // for the scan to list on several threads; two files span several 1 MiB
  // pieces.
  void MakeTree() {
    std::string text;
    for (int i = 0; text.size() < 3500000; ++i) text += "line " + std::to_string(i * 7919 % 100000) + " of text\n";
    WriteFile(s.Source("text.txt"), text);
    WriteFile(s.Source("noise.bin"), RandomBytes(2200000, 3));
    WriteFile(s.Source("runs.bin"), std::string(1 << 20, 'r'));  // exactly one piece
    WriteFile(s.Source("empty"), "");
    for (int i = 0; i < 300; ++i) WriteFile(s.Source("small/" + std::to_string(i) + ".txt"), std::string(i, 'a' + i % 26));
    for (int i = 0; i < 120; ++i) {
      const std::string folder = "tree/" + std::to_string(i % 7) + "/" + std::to_string(i % 5) + "/" + std::to_string(i);
      WriteFile(s.Source(folder + "/f.txt"), std::string(i, 'f'));
      fs::create_directories(s.Source(folder + "/empty/" + std::to_string(i)));
    }
  }

  std::string Archive() {
    for (const std::string& name : s.TargetFiles())
      if (name.size() > 4 && name.substr(name.size() - 4) == ".zip") return s.Target(name);
    return "";
  }

  EngineScratch s;
};

TEST_F(ParallelBackupTest, TheArchiveIsTheSameWhateverTheNumberOfThreads) {
  MakeTree();
  // The first read of a file may set its access time, which members carry:
  // a run before the compared ones settles it.
  s.InstallConfig("1", {{"1035", "Same"}});
  CZipper(s.ConfigPath("1")).Backup();
  std::string first;
  for (int workers : {0, 1, 3}) {
    SCOPED_TRACE(workers);
    CZipperImplementation::SetWorkerCountForTesting(workers);
    for (const std::string& name : s.TargetFiles()) fs::remove(s.Target(name));
    s.InstallConfig("1", {{"1035", "Same"}});
    CZipper(s.ConfigPath("1")).Backup();
    ASSERT_EQ(s.LastResult("1"), "Success") << s.LogText("1");
    const std::string archive = ReadFile(Archive());
    if (first.empty()) first = archive;
    EXPECT_TRUE(archive == first) << "archive differs";

    CommandResult check = PythonZipCheck(Archive());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    CommandResult unzip = RunCommand("unzip -tq " + Quote(Archive()));
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    CommandResult seven = RunCommand("7z t " + Quote(Archive()));
    EXPECT_EQ(seven.exitCode, 0) << seven.output;
  }
  ScratchDir out("extract");
  CommandResult extract = PythonZipCheck(Archive(), out.Path());
  ASSERT_EQ(extract.exitCode, 0) << extract.output;
  for (const char* name : {"text.txt", "noise.bin", "runs.bin", "empty", "small/299.txt"})
    EXPECT_TRUE(ReadFile(out / ("source/" + std::string(name))) == ReadFile(s.Source(name))) << name;
}

// Every compression level gives a standard archive, level 0 included.
TEST_F(ParallelBackupTest, EveryLevelGivesAnArchiveThePeersRead) {
  WriteFile(s.Source("noise.bin"), RandomBytes(1500000, 4));
  WriteFile(s.Source("text.txt"), std::string(1500000, 't'));
  for (const char* level : {"0", "1", "2", "3"}) {
    SCOPED_TRACE(level);
    for (const std::string& name : s.TargetFiles()) fs::remove(s.Target(name));
    s.InstallConfig("2", {{"1035", "Level"}, {"1042", level}});
    CZipper(s.ConfigPath("2")).Backup();
    ASSERT_EQ(s.LastResult("2"), "Success") << s.LogText("2");
    CommandResult unzip = RunCommand("unzip -tq " + Quote(Archive()));
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    CommandResult check = PythonZipCheck(Archive());
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

// A stop asked for while a large file is read ends the reading at once,
// though workers are still compressing what was read.
TEST_F(ParallelBackupTest, AStopEndsReadingWithinOnePiece) {
  WriteFile(s.Source("big.bin"), RandomBytes(40 << 20, 5));
  s.InstallConfig("3", {{"1035", "Stopped"}});
  std::atomic<bool> stop{false};
  int readsAfterStop = 0;
  int reads = 0;
  CZipperImplementation::SetBlockReadHookForTesting([&](const std::string&) {
    if (stop) ++readsAfterStop;
    if (++reads == 3) stop = true;
  });
  RunControl control;
  control.stopEvent = &stop;
  CZipper(s.ConfigPath("3"), &control).Backup();
  EXPECT_EQ(s.LastResult("3"), "Failure - Backup was interrupted");
  EXPECT_EQ(readsAfterStop, 0);
  EXPECT_EQ(Archive(), "");  // an unfinished archive is removed
}

// The lines a restore log says of its members, in order.
std::vector<std::string> MemberLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("File ", 0) == 0 || line.rfind("Failure", 0) == 0 || line.rfind("Restoring", 0) == 0)
      lines.push_back(line);
  return lines;
}

class ParallelRestoreTest : public ParallelBackupTest {
 protected:
  // Lists and restores the only backup date into `folder`; the restore log.
  std::string RestoreInto(const std::string& folder) {
    const int64_t date = ConfigFile::ReadBackupDates(s.ConfigPath("1")).begin()->first;
    ProfileFile::Write(s.ConfigPath("1"), "Settings", "1181", std::to_string(date));
    ProfileFile::Write(s.ConfigPath("1"), "Settings", "1192", folder);
    FileMap files;
    CZipper(s.ConfigPath("1")).ListBackupContents(files);
    CZipper(s.ConfigPath("1")).Restore(files);
    return s.LogText("1", true);
  }

  ScratchDir out{"restore"};
};

TEST_F(ParallelRestoreTest, TheTreeAndTheLogAreTheSameWhateverTheNumberOfThreads) {
  MakeTree();
  WriteFile(s.Source("large.bin"), RandomBytes(9 << 20, 6));  // streamed, not queued
  for (int i = 0; i < 40; ++i) WriteFile(s.Source("more/f" + std::to_string(i)), RandomBytes(100000 + i, i));
  s.InstallConfig("1");
  CZipper(s.ConfigPath("1")).Backup();
  ASSERT_EQ(s.LastResult("1"), "Success") << s.LogText("1");

  std::vector<std::string> first;
  for (int workers : {0, 1, 3}) {
    SCOPED_TRACE(workers);
    CZipperImplementation::SetWorkerCountForTesting(workers);
    const std::string folder = out / ("into" + std::to_string(workers));
    const std::string log = RestoreInto(folder);
    EXPECT_NE(log.find("Overall status: Success\n"), std::string::npos) << log;
    EXPECT_TRUE(RegularFiles(folder + "/source") == RegularFiles(s.Source()));
    if (first.empty()) first = MemberLines(log);
    EXPECT_EQ(MemberLines(log), first);
  }
}

// A member whose data was damaged fails alone, whether it is inflated whole
// or streamed; the others are restored.
TEST_F(ParallelRestoreTest, ADamagedMemberFailsAlone) {
  for (int i = 0; i < 20; ++i) WriteFile(s.Source("f" + std::to_string(i) + ".txt"), std::string(5000, 'a' + i));
  WriteFile(s.Source("big.bin"), RandomBytes(9 << 20, 8));
  s.InstallConfig("1", {{"1035", "Damaged"}});
  CZipper(s.ConfigPath("1")).Backup();
  ASSERT_EQ(s.LastResult("1"), "Success") << s.LogText("1");
  // Turn a byte in the middle of the stored data of f7.txt and big.bin.
  CommandResult damage = RunCommand("/usr/bin/python3 -c " + Quote(R"(
import sys, zipfile
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
with zipfile.ZipFile(path) as z:
    for name in ('source/f7.txt', 'source/big.bin'):
        i = z.getinfo(name)
        start = i.header_offset + 30 + int.from_bytes(data[i.header_offset + 26:i.header_offset + 28], 'little') \
                + int.from_bytes(data[i.header_offset + 28:i.header_offset + 30], 'little')
        data[start + i.compress_size // 2] ^= 0x55
open(path, 'wb').write(data)
)") + " " + Quote(s.Target("Damaged.zip")));
  ASSERT_EQ(damage.exitCode, 0) << damage.output;

  CZipperImplementation::SetWorkerCountForTesting(3);
  const std::string log = RestoreInto(out / "into");
  EXPECT_NE(log.find("source/f7.txt)"), std::string::npos) << log;
  EXPECT_NE(log.find("source/big.bin)"), std::string::npos) << log;
  EXPECT_NE(log.find("Overall status: Failure - "), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(out / "into/source/f7.txt"));
  EXPECT_FALSE(fs::exists(out / "into/source/big.bin"));
  for (int i = 0; i < 20; ++i) {
    if (i == 7) continue;
    EXPECT_EQ(ReadFile(out / ("into/source/f" + std::to_string(i) + ".txt")), std::string(5000, 'a' + i)) << i;
  }
}

// A stop while a large member streams to a worker ends the restore; no
// part of the member is left, under its name or a temporary one.
TEST_F(ParallelRestoreTest, AStopDuringAStreamedMemberLeavesNoPartialFile) {
  WriteFile(s.Source("big.bin"), RandomBytes(24 << 20, 9));
  s.InstallConfig("1");
  CZipper(s.ConfigPath("1")).Backup();
  ASSERT_EQ(s.LastResult("1"), "Success") << s.LogText("1");
  const int64_t date = ConfigFile::ReadBackupDates(s.ConfigPath("1")).begin()->first;
  ProfileFile::Write(s.ConfigPath("1"), "Settings", "1181", std::to_string(date));
  ProfileFile::Write(s.ConfigPath("1"), "Settings", "1192", out / "into");
  FileMap files;
  CZipper(s.ConfigPath("1")).ListBackupContents(files);

  // The stop comes once the member's temporary file exists: it is streaming.
  std::atomic<bool> stop{false};
  std::thread stopper([&stop, folder = out / "into/source"] {
    for (int i = 0; i < 20000 && !stop; ++i) {
      std::error_code ignored;
      for (const auto& e : fs::directory_iterator(folder, ignored))
        if (e.path().filename().string().find(".stowline-partial") == 0) stop = true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
  });
  RunControl control;
  control.stopEvent = &stop;
  CZipperImplementation::SetWorkerCountForTesting(2);
  CZipper(s.ConfigPath("1"), &control).Restore(files);
  stopper.join();
  EXPECT_NE(s.LogText("1", true).find("Overall status: Failure - Restore was interrupted"), std::string::npos);
  // Whether the stop came while the member streamed or after it was read,
  // the file is whole or absent, and no temporary copy is left.
  if (fs::exists(out / "into/source/big.bin")) {
    EXPECT_TRUE(ReadFile(out / "into/source/big.bin") == ReadFile(s.Source("big.bin")));
  }
  for (const auto& e : fs::recursive_directory_iterator(out / "into"))
    EXPECT_EQ(e.path().filename().string().find(".stowline-partial"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace stowline
