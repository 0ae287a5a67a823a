/*
 * Tests RuntimeDir. Path puts "stowline" under XDG_RUNTIME_DIR when that is an absolute path, and
 * otherwise falls back to a per-user folder in /tmp. Open makes that folder with mode 0700 and
 * refuses a symbolic link, a plain file or a folder owned by another user.
 */
#include "platform/RuntimeDir.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace stowline {
namespace {

namespace fs = std::filesystem;

class RuntimeDirTest : public ::testing::Test {
 protected:
  mode_t ModeOf(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    // lstat reads a link itself rather than its target, and the 07777 mask keeps the set-id and
    // sticky bits so a stray one would show.
    return st.st_mode & 07777;
  }

  // A runtime folder of the test's own, so tests never meet a real scheduler.
  stowline::testing::ScratchDir scratch_{"runtime-dir"};
  stowline::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.Path()};
  fs::path root_{scratch_.Path()};
};

TEST_F(RuntimeDirTest, PathFollowsTheEnvironment) {
  EXPECT_EQ(RuntimeDir::Path(), (root_ / "stowline").string());
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  // A relative value is ignored like an unset one, giving /tmp/stowline- followed by the effective
  // user id.
  EXPECT_EQ(RuntimeDir::Path(), "/tmp/stowline-" + std::to_string(::geteuid()));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RuntimeDir::Path(), "/tmp/stowline-" + std::to_string(::geteuid()));
}

TEST_F(RuntimeDirTest, CreatesAPrivateFolderAndTightensAWideOne) {
  std::string error;
  ASSERT_TRUE(RuntimeDir::Open(&error)) << error;
  EXPECT_EQ(ModeOf(root_ / "stowline"), 0700u);
  ASSERT_EQ(::chmod((root_ / "stowline").c_str(), 0755), 0);
  // Open narrows an existing folder back to 0700 instead of failing on it.
  ASSERT_TRUE(RuntimeDir::Open(&error)) << error;
  EXPECT_EQ(ModeOf(root_ / "stowline"), 0700u);
}

TEST_F(RuntimeDirTest, RefusesALinkOrAFile) {
  fs::create_directories(root_ / "elsewhere");
  fs::create_symlink(root_ / "elsewhere", root_ / "stowline");
  std::string error;
  EXPECT_FALSE(RuntimeDir::Open(&error));
  EXPECT_FALSE(error.empty());
  fs::remove(root_ / "stowline");
  { std::ofstream(root_ / "stowline") << "x"; }
  EXPECT_FALSE(RuntimeDir::Open(&error));
}

TEST_F(RuntimeDirTest, RefusesAFolderOfAnotherUser) {
  // Handing the folder to another owner needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  fs::create_directories(root_ / "stowline");
  ASSERT_EQ(::chown((root_ / "stowline").c_str(), 65534, 65534), 0);
  std::string error;
  EXPECT_FALSE(RuntimeDir::Open(&error));
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

}  // namespace
}  // namespace stowline
