#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "archiver/ArchiverEntry.h"
#include "engine/CZipper.h"
#include "engine/EngineTestSupport.h"
#include "fsenum/PathMatch.h"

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

// Two runs of one configuration at once. The second ones start while the
// first is provably writing its archive: from the first's first progress
// report, which comes after its archive was created.
TEST(ArchiverTest, ASecondRunOfABusyConfigurationRecordsNothingAndOthersRunAlongside) {
  EngineScratch s;
  WriteFile(s.Source("a.bin"), RandomBytes(300000, 5));
  WriteFile(s.Source("b.txt"), "b\n");
  s.InstallConfig("7");
  // Its own archive names, so that both can share the target.
  s.InstallConfig("8", {{"1035", "Eight \\YYYY-\\MM-\\DD \\hh\\mm\\ss"}});

  std::mutex textMutex;
  RunControl first, second;
  first.textMutex = &textMutex;
  CommandResult archiverSeven, archiverEight;
  bool started = false;
  first.window = [&](int) {
    if (started) return;
    started = true;
    // A second run in a later second would record a date and an archive
    // name of its own, so that nothing it wrote could pass for the first's.
    const int64_t firstStart = ConfigFile::ReadNumber(s.ConfigPath("7"), "Date", 0, "LastRun").value;
    while (std::time(nullptr) <= firstStart) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    archiverSeven = Archive(s, "7");
    CZipper(s.ConfigPath("7"), &second).Backup();
    archiverEight = Archive(s, "8");
  };
  CZipper(s.ConfigPath("7"), &first).Backup();

  ASSERT_TRUE(started);
  EXPECT_EQ(archiverSeven.exitCode, 0) << archiverSeven.output;
  EXPECT_EQ(second.resultText, "Backup is already running");
  EXPECT_FALSE(second.succeeded);
  EXPECT_EQ(first.resultText, "Success");
  EXPECT_EQ(archiverEight.exitCode, 0) << archiverEight.output;

  // Only the first run of 7 is recorded, in the file and in its log.
  auto dates = ConfigFile::ReadBackupDates(s.ConfigPath("7"));
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(dates[0].second, "Success");
  EXPECT_EQ(s.LastResult("7"), "Success");
  EXPECT_NE(s.LogText("7").find("Added file: source/a.bin"), std::string::npos) << s.LogText("7");
  EXPECT_EQ(s.LastResult("8"), "Success");
  EXPECT_EQ(ConfigFile::ReadBackupDates(s.ConfigPath("8")).size(), 1u);

  std::vector<std::string> sevens, eights;
  for (const std::string& name : s.TargetFiles()) {
    if (PathMatchSpec(name, "Backup *.zip")) sevens.push_back(name);
    else if (PathMatchSpec(name, "Eight *.zip")) eights.push_back(name);
    else ADD_FAILURE() << "unexpected file in the target: " << name;
  }
  ASSERT_EQ(sevens.size(), 1u);
  ASSERT_EQ(eights.size(), 1u);
  for (const std::string& name : {sevens[0], eights[0]}) {
    auto test = RunCommand("unzip -t " + Quote(s.Target(name)));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_NE(test.output.find("source/a.bin"), std::string::npos) << test.output;
  }
}

}  // namespace
}  // namespace stowline
