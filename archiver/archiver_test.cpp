#include <gtest/gtest.h>

#include "archiver/ArchiverEntry.h"
#include "engine/EngineTestSupport.h"

namespace stowline {
namespace {

using namespace stowline::testing;

const std::string kArchiver = STOWLINE_BINARY_DIR "/archiver/SLArchive";

CommandResult Archive(const EngineScratch& s, const std::string& args) {
  return RunCommand("XDG_CONFIG_HOME=" + Quote(s.ConfigHome()) + " " + Quote(kArchiver) + " " + args);
}

TEST(ArchiverTest, RunsTheNumberedConfigurationToSuccess) {
  EngineScratch s;
  WriteFile(s.Source("f.txt"), "x");
  s.InstallConfig("7");
  auto run = Archive(s, "7");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(s.LastResult("7"), "Success");
  EXPECT_NE(s.LogText("7").find("Overall status: Success"), std::string::npos);
}

TEST(ArchiverTest, WrongArgumentsTouchNothingAndExitZero) {
  EngineScratch s;
  WriteFile(s.Source("f.txt"), "x");
  s.InstallConfig("7");
  for (const char* args : {"", "7 8", "404", "../7", "'.'"}) {
    auto run = Archive(s, args);
    EXPECT_EQ(run.exitCode, 0) << args;
  }
  EXPECT_EQ(s.LastResult("7"), "");
  EXPECT_TRUE(s.TargetFiles().empty());
  EXPECT_FALSE(fs::exists(s.ConfigPath("404")));
}

TEST(ArchiverTest, ConfigurationPathStaysInTheApplicationFolder) {
  const std::string folder = "/home/u/.config/Quenwick/Stowline/";
  EXPECT_EQ(ArchiverConfigurationPath("12", folder), folder + "12.slc");
  EXPECT_EQ(ArchiverConfigurationPath("../12", folder), "");
  EXPECT_EQ(ArchiverConfigurationPath("..", folder), "");
  EXPECT_EQ(ArchiverConfigurationPath("12", ""), "");
  EXPECT_EQ(ArchiverConfigurationPath(std::string(300, '9'), folder).size(), 259u);
}

}  // namespace
}  // namespace stowline
