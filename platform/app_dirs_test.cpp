/*
 * Tests the application-folder helpers against a scratch folder made for each test. They cover the
 * configuration folder chosen from XDG_CONFIG_HOME and HOME, the creation of its levels, the
 * folder of the running executable, and the listing of files by suffix.
 */
#include "platform/AppDirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/TestSupport.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;

using stowline::testing::ScopedEnv;

class AppDirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make the folder unique per test; remove_all first clears
    // anything left by a run that stopped before TearDown.
    dir_ = fs::temp_directory_path() /
           ("app-dirs-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(AppDirsTest, ApplicationFolderFromTheEnvironment) {
  const std::string config = (dir_ / "config").string();
  const std::string home = (dir_ / "home").string();
  ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  ScopedEnv h("HOME", home.c_str());
  EXPECT_EQ(ApplicationFolderPath(false), config + "/Quenwick/Stowline/");
  EXPECT_FALSE(fs::exists(config)) << "nothing is created without being asked";

  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored, as the XDG rules say
  // A relative XDG_CONFIG_HOME and an unset one both fall back to the .config folder under HOME.
  EXPECT_EQ(ApplicationFolderPath(false), home + "/.config/Quenwick/Stowline/");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ApplicationFolderPath(false), home + "/.config/Quenwick/Stowline/");
}

TEST_F(AppDirsTest, CreatesPrivateLevelsWhenAsked) {
  const std::string config = (dir_ / "config").string();
  ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  ASSERT_EQ(ApplicationFolderPath(true), config + "/Quenwick/Stowline/");
  for (const char* level : {"/Quenwick", "/Quenwick/Stowline"}) {
    struct stat st;
    ASSERT_EQ(::stat((config + level).c_str(), &st), 0);
    // Both levels must be private: mode 0700 once the type bits are masked out.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
  }
  EXPECT_EQ(ApplicationFolderPath(true), config + "/Quenwick/Stowline/");  // finds them

  // A file in the way of a level makes the folder unusable.
  const std::string blocked = (dir_ / "blocked").string();
  fs::create_directories(blocked);
  std::ofstream(blocked + "/Quenwick") << "x";
  ::setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
  // When a plain file holds a level's name, that level cannot be made, and the result is an empty
  // path.
  EXPECT_EQ(ApplicationFolderPath(true), "");
}

TEST_F(AppDirsTest, ProgramFolderIsThatOfTheRunningExecutable) {
  const std::string folder = ProgramFolderPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(fs::canonical("/proc/self/exe").parent_path().string() + "/", folder);
}

TEST_F(AppDirsTest, FolderFileNamesMatchTheSuffixAndKeepOnlyFiles) {
  for (const char* name : {"2.slc", "10.slc", "1.SLC", "x.slc.bak", "note.txt", "~temporary~.slc"})
    std::ofstream(dir_ / name) << "x";
  fs::create_directories(dir_ / "5.slc");
  fs::create_symlink(dir_ / "2.slc", dir_ / "7.slc");
  fs::create_symlink(dir_ / "gone", dir_ / "8.slc");
  // The expected order is plain byte order, with "10.slc" before "2.slc" and "~" after the digits.
  // The suffix matches regardless of case. A folder and a dangling link are left out, while a link
  // to a file counts. "x.slc.bak" does not end in the suffix.
  EXPECT_EQ(FolderFileNames(dir_.string(), ".slc"),
            (std::vector<std::string>{"1.SLC", "10.slc", "2.slc", "7.slc", "~temporary~.slc"}));
  EXPECT_TRUE(FolderFileNames((dir_ / "missing").string(), ".slc").empty());
}

}  // namespace
}  // namespace stowline
