// Backups to and from disks that are not always plugged in: an empty mount
// point is never taken for the disk, and a missing source never for an empty one.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "config/SourceDisks.h"
#include "config/TargetDisk.h"
#include "engine/ArchiveVerifier.h"
#include "engine/CZipper.h"
#include "engine/EngineTestSupport.h"
#include "tests/LoopImage.h"

namespace stowline {
namespace {

using namespace stowline::testing;


// Runs one backup of the configuration and returns the last result text it recorded.
std::string Backup(const EngineScratch& s, const std::string& number) {
  CZipper engine(s.ConfigPath(number));
  engine.Backup();
  return s.LastResult(number);
}

// Read from the configuration after each run; the tests expect it to rise by one per failed run
// and return to "0" after a success.
std::string FailureCount(const EngineScratch& s, const std::string& number) {
  return ConfigFile::ReadText(s.ConfigPath(number), "FailureCount", "LastRun");
}

// Every file and folder below `root`, but the one mkfs makes.
std::vector<std::string> Below(const std::string& root) {
  std::vector<std::string> names;
  // Names are relative to root; rfind at position 0 is a prefix test, so lost+found and everything
  // inside it are skipped.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    if (name.rfind("lost+found", 0) != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Only names ending in ".zip", from every depth, so split volumes and other files are not counted.
std::vector<std::string> Archives(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : Below(folder))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".zip") names.push_back(name);
  return names;
}

std::string NotConnected(const std::string& target) {
  return "Failure - Target directory doesn't exist (" + target + ": the backup disk is not connected)";
}

class UnpluggedDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips with the reason when loop images cannot be used here.
    if (std::string why = LoopImage::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  EngineScratch s;
  ScratchDir disks{"disks"};
};

TEST_F(UnpluggedDiskTest, NothingIsWrittenWhileTheTargetDiskIsAwayAndRunsGoOnWhenItIsBack) {
  WriteFile(s.Source("a.txt"), "first\n");
  // The disk's own folder, and a folder on it: unplugged, the first is an
  // empty folder of the disk below, the second is missing.
  const struct {
    const char* folder;
  } cases[] = {{""}, {"backups/stowline"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string number = std::to_string(++n);
    // The resolved path is used alike as mount point, target and text in the expected messages.
    const std::string mountPoint = fs::weakly_canonical(disks / ("usb" + number)).string();
    LoopImage disk(disks / ("usb" + number + ".img"), mountPoint);
    ASSERT_TRUE(disk.Mount());
    // An empty folder string means the mount point itself is the target.
    const std::string target = *c.folder ? mountPoint + "/" + c.folder : mountPoint;
    fs::create_directories(target);
    const std::string config = s.InstallConfig(number, {{"1105", target}, {"1057", "1"}});
    // No disk is recorded until the first successful backup, which records it with its file
    // system's UUID.
    EXPECT_FALSE(TargetDisk::Read(config));

    ASSERT_EQ(Backup(s, number), "Success");
    ASSERT_TRUE(TargetDisk::Read(config));
    EXPECT_FALSE(TargetDisk::Read(config)->fileSystem.uuid.empty());
    ASSERT_EQ(Archives(target).size(), 1u);

    ASSERT_TRUE(disk.Unmount());
    WriteFile(s.Source("b.txt"), "second " + number + "\n");
    // With the disk away, the run fails as transient and raises the count to 1. Nothing is created
    // below the bare mount point, neither in the empty folder case nor by recreating the missing
    // subfolder.
    const std::string status = Backup(s, number);
    EXPECT_EQ(status, NotConnected(target));
    EXPECT_TRUE(ConfigFile::IsTransientFailure(status));
    EXPECT_EQ(FailureCount(s, number), "1");
    EXPECT_TRUE(Below(mountPoint).empty());

    // Restore, listing and verifying say the same instead of finding nothing.
    FileMap files;
    // Listing, finding archives and verifying each give the not-connected text rather than
    // reporting an empty target.
    CZipper lister(config);
    lister.ListBackupContents(files);
    EXPECT_EQ(lister.FailureText(), NotConnected(target));
    std::vector<CArchiveInfo> archives;
    CZipper finder(config);
    finder.FindArchives(archives);
    EXPECT_EQ(finder.FailureText(), NotConnected(target));
    ArchiveVerifier verifier(config);
    std::vector<ArchiveCheck> checks;
    EXPECT_FALSE(verifier.Verify(std::nullopt, checks));
    EXPECT_EQ(verifier.FailureText(), NotConnected(target));
    EXPECT_TRUE(Below(mountPoint).empty());

    ASSERT_TRUE(disk.Mount());
    NextSecond();
    // The disk is back: the run succeeds, the count returns to "0", and a second archive sits
    // beside the first.
    EXPECT_EQ(Backup(s, number), "Success");
    EXPECT_EQ(FailureCount(s, number), "0");
    EXPECT_EQ(Archives(target).size(), 2u);
  }
}

// A different image mounted at the same place fails with a non-transient error and writes nothing
// there. TargetDisk::Check reports kOtherDisk until Remember records the new disk, after which
// backups succeed on it.
TEST_F(UnpluggedDiskTest, AnotherDiskAtThePlaceIsRefusedUntilItIsAccepted) {
  WriteFile(s.Source("a.txt"), "data\n");
  const std::string mountPoint = fs::weakly_canonical(disks / "usb").string();
  LoopImage first(disks / "first.img", mountPoint);
  LoopImage second(disks / "second.img", mountPoint);
  ASSERT_TRUE(first.Mount());
  const std::string config = s.InstallConfig("4", {{"1105", mountPoint}});
  ASSERT_EQ(Backup(s, "4"), "Success");
  ASSERT_TRUE(first.Unmount());

  ASSERT_TRUE(second.Mount());
  const std::string status = Backup(s, "4");
  EXPECT_EQ(status, "Failure - Target directory is on another disk (" + mountPoint + ")");
  // Only the user can settle this: the scheduler does not retry it.
  EXPECT_FALSE(ConfigFile::IsTransientFailure(status));
  EXPECT_TRUE(Below(mountPoint).empty());
  EXPECT_EQ(TargetDisk::Check(config, mountPoint), TargetDisk::State::kOtherDisk);

  ASSERT_TRUE(TargetDisk::Remember(config, mountPoint));  // what accepting the disk does
  EXPECT_EQ(Backup(s, "4"), "Success");
  EXPECT_EQ(Archives(mountPoint).size(), 1u);
}

TEST_F(UnpluggedDiskTest, ASourceDiskThatIsUnmountedIsReportedNotArchivedEmpty) {
  const std::string mountPoint = fs::weakly_canonical(disks / "usbsource").string();
  LoopImage disk(disks / "source.img", mountPoint);
  ASSERT_TRUE(disk.Mount());
  WriteFile(mountPoint + "/photo.jpg", "jpeg\n");
  WriteFile(s.Source("a/doc.txt"), "doc\n");
  s.InstallConfig("5");
  s.SetSelection("5", {{mountPoint, "3"}, {s.Source("a"), "3"}});
  // Records each selected folder that is a mount point; the plain source folder is not listed.
  ASSERT_TRUE(SourceDisks::Remember(s.ConfigPath("5")));
  EXPECT_EQ(SourceDisks::Read(s.ConfigPath("5")), (std::map<std::string, std::string>{{mountPoint, mountPoint}}));
  ASSERT_EQ(Backup(s, "5"), "Success");

  ASSERT_TRUE(disk.Unmount());
  WriteFile(s.Source("a/new.txt"), "new\n");
  NextSecond();
  // The failure names only the unmounted source, but the run still writes an archive holding the
  // other folder's new file and nothing from the empty mount point.
  const std::string status = Backup(s, "5");
  EXPECT_EQ(status, "Failure - Source directory doesn't exist (" + mountPoint + ": its disk is not connected)");
  EXPECT_TRUE(ConfigFile::IsTransientFailure(status));
  // The other folder is archived; the empty mount point is not.
  std::vector<std::string> zips = Archives(s.Target());
  // The first backup's archive and the one the failing run wrote.
  ASSERT_EQ(zips.size(), 2u);
  const std::string listing = RunCommand("unzip -Z1 " + Quote(s.Target(zips.back()))).output;
  EXPECT_NE(listing.find("a/new.txt"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("usbsource"), std::string::npos) << listing;
}

// Needs no disk of its own: runs everywhere.
TEST(SystemDiskTargetTest, AFolderOnTheSystemDiskKeepsWorking) {
  EngineScratch s;
  WriteFile(s.Source("a.txt"), "data\n");
  const std::string config = s.InstallConfig("3");
  EXPECT_EQ(Backup(s, "3"), "Success");
  const std::optional<TargetDisk> disk = TargetDisk::Read(config);
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->path, s.Target());
  EXPECT_EQ(TargetDisk::Check(config, s.Target()), TargetDisk::State::kPresent);
  WriteFile(s.Source("b.txt"), "more\n");
  NextSecond();
  EXPECT_EQ(Backup(s, "3"), "Success");
  // A folder removed from a disk that is there is missing, not unplugged.
  fs::remove_all(s.Target());
  EXPECT_EQ(Backup(s, "3"), "Failure - Target directory doesn't exist (" + s.Target() + ")");
}

TEST(MissingSourceTest, AFolderRenamedAwayFailsTheRunAndTheOthersAreStillArchived) {
  EngineScratch s;
  WriteFile(s.Source("a/one.txt"), "one\n");
  WriteFile(s.Source("b/two.txt"), "two\n");
  s.InstallConfig("6", {{"1057", "1"}});
  s.SetSelection("6", {{s.Source("a"), "3"}, {s.Source("b"), "3"}});
  ASSERT_EQ(Backup(s, "6"), "Success");

  fs::rename(s.Source("b"), s.Source("b moved"));
  WriteFile(s.Source("a/three.txt"), "three\n");
  NextSecond();
  // The renamed folder fails the run as transient, yet an archive is still written holding the
  // remaining folder's new file.
  std::string status = Backup(s, "6");
  EXPECT_EQ(status, "Failure - Source directory doesn't exist (" + s.Source("b") + ")");
  EXPECT_TRUE(ConfigFile::IsTransientFailure(status));
  EXPECT_EQ(FailureCount(s, "6"), "1");
  std::vector<std::string> zips = Archives(s.Target());
  ASSERT_EQ(zips.size(), 2u);
  EXPECT_NE(RunCommand("unzip -Z1 " + Quote(s.Target(zips.back()))).output.find("a/three.txt"), std::string::npos);

  // Nothing selected is there: the run writes no archive, and nothing
  // unchanged passes for "No new files".
  fs::rename(s.Source("a"), s.Source("a moved"));
  // Both missing folders are named, joined by "; ". The count reaches 2, no third archive is
  // written, and the target holds just its two earlier entries.
  status = Backup(s, "6");
  EXPECT_EQ(status, "Failure - Source directory doesn't exist (" + s.Source("a") + "; " + s.Source("b") + ")");
  EXPECT_EQ(FailureCount(s, "6"), "2");
  EXPECT_EQ(Archives(s.Target()).size(), 2u);
  EXPECT_EQ(Below(s.Target()).size(), 2u);
}

}  // namespace
}  // namespace stowline
