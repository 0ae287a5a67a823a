/*
 * Tests ProfileFile, which keeps sections of key=value lines in a UTF-16LE file with a byte-order
 * mark and CRLF line ends, matching section and key names without regard to case. The tests
 * compare exact bytes against a stored expected file and check that the permission bits are kept.
 * They also run two processes writing at once, and kill a writer mid-run to show that only a whole
 * old or whole new file is ever seen. Bytes that fail to decode read as missing and are kept
 * beside the file with a ".damaged" suffix when the next write replaces them.
 */
#include "platform/ProfileFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/FileUtil.h"
#include "platform/Utf.h"
#include "tests/TestSupport.h"

namespace stowline {
namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
 protected:
  stowline::testing::ScratchDir scratch_{"profile-test"};
  fs::path dir_{scratch_.Path()};
  std::string path_{scratch_ / "1.slc"};
};

// Prefixes the little-endian byte-order mark FF FE to the encoded text, the form ProfileFile
// writes.
std::string Utf16File(std::u16string_view text) {
  return std::string("\xFF\xFE", 2) + Utf16LeBytes(text);
}

TEST_F(ProfileFileTest, WritesTheExpectedBytes) {
  ASSERT_TRUE(ProfileFile::Ensure(path_));
  // Ensure on a missing file writes just the byte-order mark and an empty [Settings] header.
  EXPECT_EQ(*ReadFileBytes(path_), Utf16File(u"[Settings]\r\n"));
  ASSERT_TRUE(ProfileFile::Write(path_, "Settings", "1098", "old name"));
  ASSERT_TRUE(ProfileFile::Write(path_, "Settings", "1105", "/home/zoë/Резерв"));
  ASSERT_TRUE(ProfileFile::Write(path_, "LastRun", "Date", "1765584000"));
  // Because section names match without regard to case, the existing 1098 line is replaced where
  // it stands; no second section is added.
  ASSERT_TRUE(ProfileFile::Write(path_, "settings", "1098", "Fotos von Zoë — 写真"));  // in place
  ASSERT_TRUE(ProfileFile::Write(path_, "Settings", "1170", "0"));  // end of its section
  // A missing section lets ClearSection succeed without writing anything.
  ASSERT_TRUE(ProfileFile::ClearSection(path_, "Selection"));       // missing: no change
  ASSERT_TRUE(ProfileFile::Write(path_, "Selection", "/home/zoë/Документы", "3"));

  auto expected = ReadFileBytes(STOWLINE_SOURCE_DIR "/platform/testdata/profile_expected.ini");
  ASSERT_TRUE(expected);
  EXPECT_EQ(*ReadFileBytes(path_), *expected);

  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // A file that Write creates gets mode 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileFileTest, ReadsLikeTheWindowsProfileOperations) {
  ASSERT_TRUE(ReplaceFileAtomically(
      path_,
      Utf16File(u"; comment\r\n[ Settings ]\r\n1035 = pattern \r\nEMPTY=\r\nnoequals\r\n"
                u"[Selection]\r\n/a=3\r\n/b=2\r\n\r\n[Other]\nx=1\n"),
      0600));
  // Spaces are trimmed around section, key and value, so "[ Settings ]" and "1035 = pattern " read
  // as Settings and "pattern".
  EXPECT_EQ(ProfileFile::Read(path_, "settings", "1035"), "pattern");
  EXPECT_EQ(ProfileFile::Read(path_, "SETTINGS", "empty"), "");
  EXPECT_EQ(ProfileFile::Read(path_, "Settings", "missing"), std::nullopt);
  EXPECT_EQ(ProfileFile::Read(path_, "Missing", "1035"), std::nullopt);
  EXPECT_EQ(ProfileFile::Read(path_, "Other", "x"), "1");  // LF-only line ends
  auto selection = ProfileFile::ReadSection(path_, "Selection");
  ASSERT_EQ(selection.size(), 2u);
  EXPECT_EQ(selection[1].first, "/b");

  // A new key goes after the section's last entry, before its blank line.
  ASSERT_TRUE(ProfileFile::Write(path_, "Selection", "/c", "3"));
  auto doc = ProfileFile::Load(path_);
  EXPECT_EQ(doc.Lines()[8], u"/c=3");
  EXPECT_EQ(doc.Lines()[9], u"");
  // Clearing a section keeps its header and drops its lines.
  ASSERT_TRUE(ProfileFile::ClearSection(path_, "Selection"));
  EXPECT_TRUE(ProfileFile::ReadSection(path_, "Selection").empty());
  EXPECT_EQ(ProfileFile::Read(path_, "Other", "x"), "1");
}

TEST_F(ProfileFileTest, CutsLongValuesOnRead) {
  std::string longValue(1500, 'x');
  longValue += "é";
  ASSERT_TRUE(ProfileFile::Write(path_, "Settings", "1098", longValue));
  // Values read back as at most 1023 characters, so of the 1500 x's and the é only the first 1023
  // x's return.
  EXPECT_EQ(ProfileFile::Read(path_, "Settings", "1098"), std::string(1023, 'x'));
}

TEST_F(ProfileFileTest, InvalidFilesReadAsMissingAndAreRewritten) {
  // Each case fails to decode: no byte-order mark, an odd byte count, a NUL code unit, or no bytes
  // at all.
  const std::string cases[] = {
      std::string("[Settings]\r\nkey=1\r\n"),              // no byte-order mark (UTF-8)
      Utf16File(u"[Settings]\r\nkey=1\r\n") + "x",         // odd length
      Utf16File(std::u16string(u"[Settings]\r\nkey=1\0\r\n", 20)),  // stray NUL unit
      std::string(),                                       // empty file
  };
  for (const std::string& bytes : cases) {
    ASSERT_TRUE(ReplaceFileAtomically(path_, bytes, 0600));
    EXPECT_EQ(ProfileFile::Read(path_, "Settings", "key"), std::nullopt);
    ASSERT_TRUE(ProfileFile::Write(path_, "Settings", "other", "2"));
    // The write starts a fresh file instead of building on the damaged one, so only the new key
    // remains.
    EXPECT_EQ(*ReadFileBytes(path_), Utf16File(u"[Settings]\r\nother=2\r\n"));
    // The unreadable content is kept beside the file.
    if (!bytes.empty()) {
      EXPECT_EQ(ReadFileBytes(path_ + ".damaged"), bytes);
    }
  }
}

TEST_F(ProfileFileTest, MissingFileReadsAsMissingKeysAndWriteKeepsMode) {
  EXPECT_EQ(ProfileFile::Read(path_, "Settings", "1098"), std::nullopt);
  EXPECT_TRUE(ProfileFile::ReadSection(path_, "Selection").empty());
  ASSERT_TRUE(ProfileFile::Ensure(path_));
  // Write must keep whatever mode the existing file has, here a changed 0640.
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  ASSERT_TRUE(ProfileFile::Write(path_, "Settings", "1098", "x"));
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary files are left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Two processes hammer one file with different keys: none may be lost.
TEST_F(ProfileFileTest, ConcurrentWritersLoseNoKey) {
  ASSERT_TRUE(ProfileFile::Ensure(path_));
  // Each child writes its 300 keys five times over. The last write of key k is i = 1200 + k, which
  // is kWrites - 300 + k.
  constexpr int kWrites = 1500;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      for (int i = 0; i < kWrites; ++i) {
        std::string key = "p" + std::to_string(c) + "k" + std::to_string(i % 300);
        if (!ProfileFile::Write(path_, "Settings", key, std::to_string(i))) ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 300; ++k) {
      std::string key = "p" + std::to_string(c) + "k" + std::to_string(k);
      // A lost update would leave an older value or no key at all, so each key's final value shows
      // that no write undid another.
      EXPECT_EQ(ProfileFile::Read(path_, "Settings", key), std::to_string(kWrites - 300 + k)) << key;
    }
}

// A writer killed at a random moment leaves the old file or the new one, whole.
TEST_F(ProfileFileTest, KilledWriterLeavesAWholeFile) {
  // A fixed seed makes the kill delays, 1 to 21 ms, repeat from run to run.
  std::mt19937 random(42);
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(ReplaceFileAtomically(path_, Utf16File(u"[Settings]\r\nmarker=1\r\n"), 0600));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) ProfileFile::Write(path_, "Settings", "k" + std::to_string(i % 50), "v");
    }
    ::usleep(1000 + random() % 20000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    bool valid = false;
    // FromBytes reports through valid whether the bytes decode, so a half-written file would fail
    // here.
    ProfileDocument::FromBytes(*ReadFileBytes(path_), &valid);
    ASSERT_TRUE(valid) << "round " << round;
    // The marker from the starting file must survive, since each write keeps the keys it does not
    // touch.
    EXPECT_EQ(ProfileFile::Read(path_, "Settings", "marker"), "1");
  }
}

}  // namespace
}  // namespace stowline
