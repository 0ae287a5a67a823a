// slctl find and the restore options that choose files and where they go.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "cli/ProgressLine.h"
#include "cli/SlCtlTestSupport.h"

namespace stowline {
namespace {

using namespace stowline::testing;

// Date seconds -> member -> size, from the output of `slctl find`.
std::map<std::string, std::map<std::string, std::string>> FoundByDate(const std::string& output) {
  std::map<std::string, std::map<std::string, std::string>> found;
  std::istringstream lines(output);
  std::string date;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      // A line not starting with a space is a date header; the date is the text between its first
      // "(" and first ")".
      const size_t open = line.find('('), close = line.find(')');
      date = line.substr(open + 1, close - open - 1);
      continue;
    }
    // "         size  YYYY-MM-DD hh:mm:ss  name"
    const size_t start = line.find_first_not_of(' ');
    const size_t end = line.find("  ", start);
    // The name starts after the size, two spaces, the 19-character timestamp and two more spaces:
    // a size "2" at column 9 ends at 10, so the name begins at 10 + 2 + 19 + 2 = 33.
    found[date][line.substr(end + 2 + 19 + 2)] = line.substr(start, end - start);
  }
  return found;
}

// Three runs change vault.kdbx to 2, 3 and 5 bytes and add new.kdbx in the second; each date lists
// the matching files present then, with that version's size, notes.txt never matches, and the
// upper-case pattern shows the match ignores case.
TEST(SlCtlRestoreTest, FindListsEveryDateThatHoldsAMatchingFile) {
  EngineScratch s;
  s.InstallConfig("1", {{"1057", "1"}, {"1053", "0"}});
  WriteFile(s.Source("keys/vault.kdbx"), "v1");
  WriteFile(s.Source("notes.txt"), "n");
  ASSERT_EQ(SlCtlRun("backup 1").exitCode, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new archive name
  WriteFile(s.Source("keys/vault.kdbx"), "v22");
  WriteFile(s.Source("new.kdbx"), "new");
  ASSERT_EQ(SlCtlRun("backup 1").exitCode, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteFile(s.Source("keys/vault.kdbx"), "v4444");
  ASSERT_EQ(SlCtlRun("backup 1").exitCode, 0);
  std::vector<std::string> dates;
  std::istringstream lines(SlCtlRun("dates 1").output);
  for (std::string line; std::getline(lines, line);) dates.push_back(FirstWord(line));
  ASSERT_EQ(dates.size(), 3u);
  // Sets a value under the Settings key 1181 of the configuration so the check after find can show
  // it is left unchanged.
  ProfileFile::Write(s.ConfigPath("1"), "Settings", "1181", "42");

  auto find = SlCtlRun("find 1 '*.KDBX'");
  ASSERT_EQ(find.exitCode, 0) << find.output;
  using Sizes = std::map<std::string, std::string>;
  EXPECT_EQ(FoundByDate(find.output),
            (std::map<std::string, Sizes>{{dates[0], Sizes{{"source/keys/vault.kdbx", "2"}}},
                                          {dates[1], Sizes{{"source/keys/vault.kdbx", "3"}, {"source/new.kdbx", "3"}}},
                                          {dates[2], Sizes{{"source/keys/vault.kdbx", "5"}, {"source/new.kdbx", "3"}}}}))
      << find.output;
  // A pattern with a "/" is matched against the whole path.
  EXPECT_EQ(FoundByDate(SlCtlRun("find 1 'source/keys/*'").output).size(), 3u);
  EXPECT_EQ(ProfileFile::Read(s.ConfigPath("1"), "Settings", "1181"), "42");  // the user's restore point stays

  // A pattern that matches nothing gives exit code 1 and a message naming the pattern.
  auto none = SlCtlRun("find 1 '*.docx'");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.output.find("matches *.docx"), std::string::npos) << none.output;
}

TEST(SlCtlRestoreTest, PathsPatternsAndTheOriginalLocation) {
  EngineScratch s;
  s.InstallConfig("2");
  WriteFile(s.Source("Photos/2025/a.jpg"), "a");
  WriteFile(s.Source("Photos/2025/b.png"), "b");
  WriteFile(s.Source("Photos/2024/c.jpg"), "c");
  WriteFile(s.Source("Documents/report.odt"), "good");
  WriteFile(s.Source("Documents/plan.odt"), "plan");
  ASSERT_EQ(SlCtlRun("backup 2").exitCode, 0);
  const std::string date = FirstWord(SlCtlRun("dates 2").output);
  ScratchDir out("slctl");
  using Files = std::map<std::string, std::string>;

  // --path limits the restore to a member or subtree and --include to a glob; given together both
  // must hold, and several --path options add up.
  const struct {
    std::string options;
    Files files;
  } cases[] = {
      {"--path source/Photos/2025", {{"Photos/2025/a.jpg", "a"}, {"Photos/2025/b.png", "b"}}},
      {"--include '*.jpg'", {{"Photos/2025/a.jpg", "a"}, {"Photos/2024/c.jpg", "c"}}},
      {"--path=source/Photos/2025 --include=*.jpg", {{"Photos/2025/a.jpg", "a"}}},
      {"--path source/Documents/report.odt --path source/Photos/2024", {{"Documents/report.odt", "good"}, {"Photos/2024/c.jpg", "c"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string into = out / ("case" + std::to_string(n++));
    auto run = SlCtlRun("restore 2 " + date + " " + Quote(into) + " " + c.options);
    EXPECT_EQ(run.exitCode, 0) << c.options << run.output;
    // Files land under the destination's source folder, the first part of every member path in the
    // archive.
    EXPECT_EQ(Tree(into + "/source"), c.files) << c.options;
  }
  // When no member is chosen the run gives 1 and creates no source folder.
  auto nothing = SlCtlRun("restore 2 " + date + " " + Quote(out / "none") + " --include '*.mp3'");
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_FALSE(fs::exists(out / "none/source"));

  // Back where they came from; an existing file is kept without a terminal.
  WriteFile(s.Source("Documents/report.odt"), "overwritten this morning");
  fs::remove(s.Source("Documents/plan.odt"));
  // Standard input is /dev/null, so no overwrite question can be asked: the existing report.odt
  // stays while the deleted plan.odt comes back.
  auto original = SlCtlRun("restore 2 " + date + " --original --path source/Documents");
  EXPECT_EQ(original.exitCode, 0) << original.output;
  EXPECT_EQ(ReadFile(s.Source("Documents/plan.odt")), "plan");
  EXPECT_EQ(ReadFile(s.Source("Documents/report.odt")), "overwritten this morning");
  auto replaced = SlCtlRun("restore 2 " + date + " --original --path source/Documents/report.odt --overwrite=all");
  EXPECT_EQ(replaced.exitCode, 0) << replaced.output;
  EXPECT_EQ(ReadFile(s.Source("Documents/report.odt")), "good");

  // Refused before anything is read or written.
  const std::string before = ReadFile(s.ConfigPath("2"));
  // Paths that leave the archive's tree, relative or absolute, are refused with 2 and the message
  // checked below.
  for (const std::string& options : {std::string("--path ../../etc"), std::string("--path /etc"),
                                     std::string("--path source/../..")}) {
    auto refused = SlCtlRun("restore 2 " + date + " " + Quote(out / "refused") + " " + options);
    EXPECT_EQ(refused.exitCode, 2) << options;
    EXPECT_NE(refused.output.find("slctl: A path to restore"), std::string::npos) << refused.output;
  }
  // A --path without a value, and --original together with a destination folder, are refused with
  // 2 as well.
  for (const std::string& args : {"restore 2 " + date + " " + Quote(out / "refused") + " --path",
                                  "restore 2 " + date + " " + Quote(out / "refused") + " --original"})
    EXPECT_EQ(SlCtlRun(args).exitCode, 2) << args;
  // Neither the refused destination nor the configuration file was touched by any refused run.
  EXPECT_FALSE(fs::exists(out / "refused"));
  EXPECT_EQ(ReadFile(s.ConfigPath("2")), before);
}

// Counts get a space every three digits, sizes use decimal units, a zero speed and a time left of
// 0 or -1 drop out, 4800 s reads "1 h 20 min" and 150 s "3 min"; with the first field false only
// the count shows, as files found.
TEST(SlCtlRestoreTest, ProgressLineFigures) {
  const struct {
    RunProgress progress;
    std::string line;
  } cases[] = {
      {{}, ""},
      {{false, 1234}, "1 234 files found"},
      {{true, 0, 1234, 20721, 412000000, 1000000000, 85e6, 8},
       "1 234 / 20 721 files, 412 MB / 1.0 GB, 85 MB/s, about 8 s left"},
      {{true, 0, 3, 10, 999, 5000, 0, -1}, "3 / 10 files, 999 B / 5.0 kB"},
      {{true, 0, 10, 10, 5000, 5000, 1e3, 0}, "10 / 10 files, 5.0 kB / 5.0 kB, 1.0 kB/s"},
      {{true, 0, 1, 2, 1, 4000000000000, 1e9, 4800}, "1 / 2 files, 1 B / 4.0 TB, 1.0 GB/s, about 1 h 20 min left"},
      {{true, 0, 1, 2, 1, 2, 1, 150}, "1 / 2 files, 1 B / 2 B, 1 B/s, about 3 min left"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatProgressLine(c.progress), c.line);
}

}  // namespace
}  // namespace stowline
