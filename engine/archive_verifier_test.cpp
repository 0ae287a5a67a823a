/*
 * Tests ArchiveVerifier on three cases. First, a split backup the engine wrote is checked as one
 * archive, then again after one volume is deleted. Second, in an archive made by the zip tool,
 * each damaged member is named. Third, a held run lock or a missing target makes Verify fail.
 * EngineScratch gives each test its own source, target and configuration files.
 */
#include <gtest/gtest.h>

#include "engine/ArchiveVerifier.h"
#include "engine/CZipper.h"
#include "engine/EngineTestSupport.h"
#include "engine/RunControl.h"
#include "engine/ZipWriter.h"
#include "platform/RunLock.h"
#include "targets/CFileSystemWrapper.h"

namespace stowline {
namespace {

using namespace stowline::testing;

class ArchiveVerifierTest : public ::testing::Test {
 protected:
  // The volume threshold belongs to ZipWriter as a whole, not to one writer, so it is set back to
  // 0 here. Otherwise a lowered value would carry into later tests.
  void TearDown() override { ZipWriter::SetVolumeThresholdForTesting(0); }

  // On a mismatch the verifier's FailureText is printed. The checks are returned either way, so
  // the caller can still inspect them.
  std::vector<ArchiveCheck> Verify(const std::string& number, bool expectCompleted = true) {
    ArchiveVerifier verifier(s.ConfigPath(number));
    std::vector<ArchiveCheck> checks;
    EXPECT_EQ(verifier.Verify(std::nullopt, checks), expectCompleted) << verifier.FailureText();
    return checks;
  }

  EngineScratch s;
};

TEST_F(ArchiveVerifierTest, VolumesAreOneArchiveAndAMissingVolumeDamagesIt) {
  ZipWriter::SetVolumeThresholdForTesting(1000000);
  WriteFile(s.Source("big.bin"), RandomBytes(3500000, 7));
  WriteFile(s.Source("small.txt"), "small");
  s.InstallConfig("1", {{"1035", "Split"}});
  CZipper(s.ConfigPath("1")).Backup();
  ASSERT_EQ(s.LastResult("1"), "Success") << s.LogText("1");
  // A 3500000-byte file with a 1000000-byte threshold fills Split.z01 to z03, plus Split.zip,
  // which makes 4 target files.
  ASSERT_EQ(s.TargetFiles().size(), 4u);

  auto checks = Verify("1");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].name, "Split.zip");
  EXPECT_TRUE(checks[0].Intact());
  EXPECT_EQ(checks[0].files, 2);

  // Part of big.bin's data lies in z02, so the first problem must name source/big.bin.
  fs::remove(s.Target("Split.z02"));
  checks = Verify("1");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].state, ArchiveCheck::State::kDamaged);
  ASSERT_FALSE(checks[0].problems.empty());
  EXPECT_NE(checks[0].problems[0].find("source/big.bin"), std::string::npos) << checks[0].problems[0];
}

TEST_F(ArchiveVerifierTest, NamesEveryDamagedMemberOfAnArchiveAnotherToolMade) {
  WriteFile(s.Source("one.txt"), "first member, left alone");
  WriteFile(s.Source("two.txt"), "second member, to be changed");
  WriteFile(s.Source("three.txt"), "third member, to be changed");
  auto zip = RunCommand("cd " + Quote(s.Source()) + " && zip -q -0 " + Quote(s.Target("peer.zip")) +
                        " one.txt two.txt three.txt");
  ASSERT_EQ(zip.exitCode, 0) << zip.output;
  std::string bytes = ReadFile(s.Target("peer.zip"));
  // The -0 option stores members uncompressed, so flipping one bit of their text leaves the
  // archive readable but breaks each CRC-32. Only one.txt still checks out, so files is 1.
  for (const char* text : {"second member", "third member"}) bytes[bytes.find(text)] ^= 1;
  WriteFile(s.Target("peer.zip"), bytes);

  CFileSystemWrapper folder;
  ZipFileFunctions io;
  folder.GetFileFunctions(io);
  ArchiveCheck check;
  ArchiveVerifier::CheckArchive(s.Target("peer.zip"), io, check);
  EXPECT_EQ(check.state, ArchiveCheck::State::kDamaged);
  EXPECT_EQ(check.files, 1);
  EXPECT_EQ(check.problems, (std::vector<std::string>{"member two.txt: CRC-32 mismatch",
                                                     "member three.txt: CRC-32 mismatch"}));

  ArchiveCheck notZip;
  WriteFile(s.Target("not.zip"), "just text");
  ArchiveVerifier::CheckArchive(s.Target("not.zip"), io, notZip);
  EXPECT_EQ(notZip.state, ArchiveCheck::State::kDamaged);
}

TEST_F(ArchiveVerifierTest, ARunningBackupIsNotVerifiedAndAnUnreachableTargetFails) {
  WriteFile(s.Source("f.txt"), "f");
  s.InstallConfig("2");
  {
    // Holding the lock the way a running backup would makes Verify refuse with
    // kAlreadyRunningText. Leaving the scope releases the lock.
    auto held = RunLock::TryAcquire(s.ConfigPath("2"));
    ASSERT_TRUE(held);
    ArchiveVerifier verifier(s.ConfigPath("2"));
    std::vector<ArchiveCheck> checks;
    EXPECT_FALSE(verifier.Verify(std::nullopt, checks));
    EXPECT_EQ(verifier.FailureText(), kAlreadyRunningText);
  }
  // Setting 1105 points the target at a folder that doesn't exist.
  s.InstallConfig("3", {{"1105", s.Target("missing")}});
  ArchiveVerifier verifier(s.ConfigPath("3"));
  std::vector<ArchiveCheck> checks;
  EXPECT_FALSE(verifier.Verify(std::nullopt, checks));
  EXPECT_EQ(verifier.FailureText().rfind("Failure - ", 0), 0u) << verifier.FailureText();
}

}  // namespace
}  // namespace stowline
