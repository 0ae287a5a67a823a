// slctl with a folder target on a disk that comes and goes.
#include <gtest/gtest.h>

#include "cli/SlCtlTestSupport.h"
#include "config/TargetDisk.h"
#include "tests/LoopImage.h"

namespace stowline {
namespace {

using namespace stowline::testing;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t FilesOn(const std::string& mountPoint) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(mountPoint))
    if (entry.path().filename() != "lost+found") ++n;
  return n;
}

TEST(SlCtlDiskTest, AnUnpluggedDiskIsSaidAndAnotherIsTakenOnlyWhenAccepted) {
  if (std::string why = LoopImage::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  EngineScratch s;
  ScratchDir disks("slctl-disks");
  const std::string mnt = fs::weakly_canonical(disks / "usb").string();
  LoopImage first(disks / "first.img", mnt);
  LoopImage second(disks / "second.img", mnt);
  WriteFile(s.Source("a.txt"), "data\n");
  ASSERT_TRUE(first.Mount());
  auto created = SlCtlRun("create --name Usb --source " + Quote(s.Source()) + " --target " + Quote(mnt));
  ASSERT_EQ(created.exitCode, 0) << created.output;
  // The disk is known from the start, not only after a first run.
  ASSERT_TRUE(TargetDisk::Read(s.ConfigPath("1")));
  auto backup = SlCtlRun("backup 1");
  ASSERT_EQ(backup.exitCode, 0) << backup.output;
  const std::string date = FirstWord(SlCtlRun("dates 1").output);

  ASSERT_TRUE(first.Unmount());
  const std::string absent = "Failure - Target directory doesn't exist (" + mnt + ": the backup disk is not connected)";
  backup = SlCtlRun("backup 1");
  EXPECT_EQ(backup.exitCode, 1);
  EXPECT_TRUE(Contains(backup.output, "Overall status: " + absent + "\nThe backup disk is not connected.\n"))
      << backup.output;
  const struct {
    const char* args;
    int exitCode;
  } reading[] = {{"archives 1", 1}, {"verify 1", 1}, {"dates 1", 0}};
  for (const auto& r : reading) {
    auto result = SlCtlRun(r.args);
    EXPECT_EQ(result.exitCode, r.exitCode) << r.args;
    EXPECT_TRUE(Contains(result.output, mnt + ": the backup disk is not connected")) << r.args << result.output;
  }
  auto contents = SlCtlRun("contents 1 " + date);
  EXPECT_EQ(contents.exitCode, 1);
  EXPECT_TRUE(Contains(contents.output, absent)) << contents.output;
  // Accepting the empty mount point for the disk is refused.
  backup = SlCtlRun("backup 1 --accept-new-disk");
  EXPECT_EQ(backup.exitCode, 1);
  EXPECT_TRUE(Contains(backup.output, "the backup disk is not connected")) << backup.output;
  EXPECT_EQ(FilesOn(mnt), 0u);

  ASSERT_TRUE(second.Mount());
  backup = SlCtlRun("backup 1");
  EXPECT_EQ(backup.exitCode, 1);
  EXPECT_TRUE(Contains(backup.output, "Target directory is on another disk (" + mnt + ")")) << backup.output;
  EXPECT_TRUE(Contains(backup.output, "--accept-new-disk")) << backup.output;
  EXPECT_EQ(FilesOn(mnt), 0u);
  backup = SlCtlRun("backup 1 --accept-new-disk");
  EXPECT_EQ(backup.exitCode, 0) << backup.output;
  EXPECT_EQ(FilesOn(mnt), 1u);

  // The first disk again: now that is the other one, until the target is set anew.
  ASSERT_TRUE(second.Unmount());
  ASSERT_TRUE(first.Mount());
  EXPECT_EQ(SlCtlRun("backup 1").exitCode, 1);
  auto edited = SlCtlRun("edit 1 --target " + Quote(mnt));
  ASSERT_EQ(edited.exitCode, 0) << edited.output;
  WriteFile(s.Source("b.txt"), "new\n");
  NextSecond();  // not the name of the first run's archive on this disk
  backup = SlCtlRun("backup 1");
  EXPECT_EQ(backup.exitCode, 0) << backup.output;
  EXPECT_EQ(FilesOn(mnt), 2u);
}

}  // namespace
}  // namespace stowline
