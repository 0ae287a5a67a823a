// Restores of chosen members: by path and pattern, from the middle of an
// incremental chain, into the folders they came from, and refused selections.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "engine/CZipper.h"
#include "engine/EngineTestSupport.h"
#include "engine/OverwriteCheck.h"
#include "engine/RestoreSelection.h"
#include "targets/CFileSystemWrapper.h"
#include "targets/FolderFileFunctions.h"
#include "targets/TargetFactory.h"

namespace stowline {
namespace {

using namespace stowline::testing;
using Files = std::map<std::string, std::string>;

// Each case prepares a selection and asks whether one member name is chosen. The cases show the
// rules. A path selects itself and everything below it, but not a sibling that merely shares its
// prefix, so "docs" does not select "docs2/a.txt". A leading "./" and doubled slashes are ignored.
// A pattern matches only the last name of a file, regardless of case, and never a folder member
// ending in "/". With both paths and patterns given, a member must meet both. With neither given,
// every member is selected.
TEST(RestoreSelectionTest, PathsSelectThemselvesAndWhatIsBelowPatternsChooseFileNames) {
  const struct {
    std::vector<std::string> paths, patterns;
    std::string member;
    bool selected;
  } cases[] = {
      {{}, {}, "any/thing.txt", true},
      {{"docs"}, {}, "docs/", true},
      {{"docs"}, {}, "docs/a/b.txt", true},
      {{"docs/"}, {}, "docs/a.txt", true},
      {{"./docs//a"}, {}, "docs/a/x", true},
      {{"docs"}, {}, "docs2/a.txt", false},
      {{"docs"}, {}, "doc", false},
      {{"docs/a.txt"}, {}, "docs/a.txt", true},
      {{"docs/a.txt"}, {}, "docs/a.txt.bak", false},
      {{}, {"*.kdbx"}, "vault/keys.KDBX", true},
      {{}, {"*.kdbx"}, "vault.kdbx/notes.txt", false},
      {{}, {"*.kdbx"}, "x.kdbx/", false},
      {{}, {"*.txt; *.md"}, "a/readme.md", true},
      {{"a", "b"}, {"*.txt"}, "b/c/d.txt", true},
      {{"a", "b"}, {"*.txt"}, "b/c/d.png", false},
      {{"a", "b"}, {"*.txt"}, "c/d.txt", false},
  };
  // Prepare must succeed before Selects is asked; the ASSERT stops at the first case that fails to
  // prepare and prints its error.
  for (const auto& c : cases) {
    RestoreSelection selection{c.paths, c.patterns};
    std::string error;
    ASSERT_TRUE(selection.Prepare(&error)) << error;
    EXPECT_EQ(selection.Selects(c.member), c.selected) << c.member;
  }
}

// Each case must be refused by Prepare with an error containing the fragment in `says`. The
// refused inputs are a ".." component anywhere in a path, even as its last component; an absolute
// path; an embedded NUL in a path or a pattern; a path that reduces to nothing, like "./"; and an
// empty pattern.
TEST(RestoreSelectionTest, UnsafeOrEmptyPathsAndPatternsAreRefused) {
  const struct {
    std::vector<std::string> paths, patterns;
    // Only a fragment of the error text, looked for with find, so wording around it may change.
    std::string says;
  } cases[] = {
      {{"../etc"}, {}, "\"..\""},
      {{"docs/../../x"}, {}, "\"..\""},
      {{"docs/.."}, {}, "\"..\""},
      {{"/etc/passwd"}, {}, "absolute"},
      {{std::string("do\0cs", 5)}, {}, "NUL"},
      {{"./"}, {}, "empty"},
      {{}, {std::string("*\0.txt", 6)}, "NUL"},
      {{}, {""}, "empty"},
  };
  for (const auto& c : cases) {
    RestoreSelection selection{c.paths, c.patterns};
    std::string error;
    EXPECT_FALSE(selection.Prepare(&error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// The folder target, remembering where each read of an archive began.
class ReadCountingTarget : public CFileSystemWrapper {
 public:
  // Copies the real folder functions and points Opaque at this object, so the captureless lambdas
  // below can reach it. It then replaces Open, Read, Seek and Close. The result is that every read
  // that returns bytes records the offset where it began, filed under the archive's file name.
  void* GetFileFunctions(ZipFileFunctions& out) override {
    FillFolderFileFunctions(real_);
    out = real_;
    out.Opaque = this;
    // A stream that opens is recorded with its file name alone, without folders, and position 0. A
    // failed open leaves no entry.
    out.Open = [](void* opaque, const char* name, int mode) -> void* {
      auto* self = static_cast<ReadCountingTarget*>(opaque);
      void* stream = self->real_.Open(self->real_.Opaque, name, mode);
      std::lock_guard<std::mutex> lock(Mutex());
      if (stream) self->streams_[stream] = {fs::path(name).filename().string(), 0};
      return stream;
    };
    // The real read runs outside the lock. A read returning n > 0 bytes records the position
    // before it, then the position advances by n. For example, two 4096-byte reads from a fresh
    // stream record 0 and 4096. operator[] creates an entry for a stream it has never seen.
    out.Read = [](void* opaque, void* stream, void* buffer, size_t size) -> size_t {
      auto* self = static_cast<ReadCountingTarget*>(opaque);
      size_t n = self->real_.Read(self->real_.Opaque, stream, buffer, size);
      std::lock_guard<std::mutex> lock(Mutex());
      auto& [name, position] = self->streams_[stream];
      if (n > 0) ReadsAt()[name].push_back(position);
      position += n;
      return n;
    };
    // The real Seek may replace the handle, since it is passed by reference. So the entry is taken
    // from the old handle and stored under the new one. On success (r == 0) the position becomes
    // the new stream's Tell; on failure the old position is kept.
    out.Seek = [](void* opaque, void*& stream, int64_t offset, int origin) -> int {
      auto* self = static_cast<ReadCountingTarget*>(opaque);
      void* before = stream;
      int r = self->real_.Seek(self->real_.Opaque, stream, offset, origin);
      std::lock_guard<std::mutex> lock(Mutex());
      auto entry = self->streams_[before];
      self->streams_.erase(before);
      if (r == 0) entry.second = self->real_.Tell(self->real_.Opaque, stream);
      self->streams_[stream] = entry;
      return r;
    };
    // The entry is dropped in its own scope, so the lock is released before the real close runs.
    out.Close = [](void* opaque, void* stream) -> int {
      auto* self = static_cast<ReadCountingTarget*>(opaque);
      {
        std::lock_guard<std::mutex> lock(Mutex());
        self->streams_.erase(stream);
      }
      return self->real_.Close(self->real_.Opaque, stream);
    };
    return this;
  }

  // Static, so every instance the factory makes shares one lock, matching the shared ReadsAt map
  // it guards.
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  // Archive file name -> the offsets its reads began at.
  static std::map<std::string, std::vector<uint64_t>>& ReadsAt() {
    static std::map<std::string, std::vector<uint64_t>> reads;
    return reads;
  }

 private:
  // The wrapped folder functions, filled again on each GetFileFunctions call.
  ZipFileFunctions real_;
  // Open stream handle -> (archive file name, offset of the next read).
  std::map<void*, std::pair<std::string, uint64_t>> streams_;
};

class RestoreSelectionRunTest : public ::testing::Test {
 protected:
  // Clears the target factory even when a test fails midway, so a counting target cannot reach
  // later tests.
  void TearDown() override { SetTargetFactoryForTesting(nullptr); }

  void Backup(const std::string& number) {
    CZipper engine(s.ConfigPath(number));
    engine.Backup();
    // Only the first seven characters are compared, so results such as "Success - ..." pass too.
    ASSERT_EQ(s.LastResult(number).substr(0, 7), "Success") << s.LogText(number);
  }

  // The times in the order ReadBackupDates yields them; the chain test treats index 1 as the
  // middle run of three.
  std::vector<int64_t> Dates(const std::string& number) {
    std::vector<int64_t> dates;
    for (const auto& [time, result] : ConfigFile::ReadBackupDates(s.ConfigPath(number))) dates.push_back(time);
    return dates;
  }

  // Lists the date, settles existing files with `answer` and restores the
  // selection; returns the result text and fills `asked` with the questions.
  std::string Restore(const std::string& number, int64_t date, const std::string& folder,
                      const RestoreSelection& selection, OverwriteAnswer answer = OverwriteAnswer::kNo,
                      std::vector<std::string>* asked = nullptr) {
    // The lister and the restorer both read the date and the restore folder from the config file,
    // so both keys are written first.
    ProfileFile::Write(s.ConfigPath(number), "Settings", "1181", std::to_string(date));
    ProfileFile::Write(s.ConfigPath(number), "Settings", "1192", folder);
    FileMap files;
    std::string location;
    {
      CZipper lister(s.ConfigPath(number));
      lister.ListBackupContents(files);
      // Asked while the lister still exists. With originalLocation, existing files are looked for
      // where the lister says the backup came from; otherwise they are looked for in the restore
      // folder.
      location = selection.originalLocation ? lister.OriginalLocation() : folder;
    }
    // Prepared on a copy because the parameter is const. If Prepare fails, the map stays whole and
    // Restore, which gets the unprepared selection, is left to refuse it.
    RestoreSelection prepared = selection;
    std::string error;
    if (prepared.Prepare(&error)) {
      // erase returns the following iterator, so the loop advances in both branches without
      // touching an erased node.
      for (auto it = files.begin(); it != files.end();)
        it = prepared.Selects(it->first) ? std::next(it) : files.erase(it);
    }
    // Every file DecideOverwrites asks about is recorded, and each one gets the same answer.
    DecideOverwrites(files, location, [&](const std::string& path) {
      if (asked) asked->push_back(path);
      return answer;
    });
    RunControl control;
    CZipper restorer(s.ConfigPath(number), &control);
    restorer.Restore(files, selection);
    return control.resultText;
  }

  EngineScratch s;
  ScratchDir out{"selected"};
};

// Keeps the entries of `tree` whose names are in `names`; names absent from the tree add nothing.
Files Only(const Files& tree, const std::set<std::string>& names) {
  Files kept;
  for (const auto& [name, content] : tree)
    if (names.count(name)) kept[name] = content;
  return kept;
}

TEST_F(RestoreSelectionRunTest, TheMiddleDateOfAChainGivesBackExactlyTheSelection) {
  // Three incremental runs. Restoring the middle date with each selection must give back exactly
  // the selected files as they stood after the second run, and the log must count them. The newest
  // archive must never be opened. The full archive's data must be read only when a selected
  // member's last copy is there.
  s.InstallConfig("1", {{"1057", "1"}, {"1053", "0"}});
  // Longer than the end record's search, which reads the archive's last 64 KiB.
  WriteFile(s.Source("pad.bin"), RandomBytes(200000, 1));
  WriteFile(s.Source("a.txt"), "a1");
  WriteFile(s.Source("b.txt"), "b1");
  WriteFile(s.Source("docs/x.txt"), "x1");
  WriteFile(s.Source("docs/y.kdbx"), "y1");
  Backup("1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new archive name
  WriteFile(s.Source("a.txt"), "a2");
  // a.txt keeps its two-byte size, so its time is moved 4 s ahead to differ from the first run's
  // copy; the third run moves it 8 s.
  SetModificationTime(s.Source("a.txt"), ::time(nullptr) + 4);
  WriteFile(s.Source("sub/c.txt"), "c2");
  WriteFile(s.Source("docs/z.kdbx"), "z2");
  Backup("1");
  // Taken right after the second backup: what restoring dates[1] must reproduce.
  const Files middle = RegularFiles(s.Source());
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteFile(s.Source("a.txt"), "a3");
  SetModificationTime(s.Source("a.txt"), ::time(nullptr) + 8);
  WriteFile(s.Source("sub/c.txt"), "c3");
  SetModificationTime(s.Source("sub/c.txt"), ::time(nullptr) + 8);
  WriteFile(s.Source("docs/w.kdbx"), "w3");
  Backup("1");
  const std::vector<int64_t> dates = Dates("1");
  ASSERT_EQ(dates.size(), 3u);
  std::vector<std::string> archives = s.TargetFiles();
  ASSERT_EQ(archives.size(), 3u);  // oldest first: the names carry the dates

  const struct {
    const char* what;
    RestoreSelection selection;
    std::set<std::string> files;
    bool oldestRead;  // the full archive's members are read
  } cases[] = {
      {"one file", {{"source/a.txt"}, {}}, {"a.txt"}, false},
      {"one folder", {{"source/docs"}, {}}, {"docs/x.txt", "docs/y.kdbx", "docs/z.kdbx"}, true},
      {"a pattern", {{}, {"*.kdbx"}}, {"docs/y.kdbx", "docs/z.kdbx"}, true},
      {"a folder only the newer archive holds", {{"source/sub"}, {}}, {"sub/c.txt"}, false},
  };
  // Numbers the folders case0, case1 and so on, so that the cases never restore over each other.
  int n = 0;
  for (const auto& c : cases) {
    ReadCountingTarget::ReadsAt().clear();
    // ReadsAt is static, so it is cleared before each case. The counting target is installed just
    // for the restore and removed right after, so only the restore's reads are counted.
    SetTargetFactoryForTesting([](int64_t) { return std::make_unique<ReadCountingTarget>(); });
    const std::string folder = out / ("case" + std::to_string(n++));
    EXPECT_EQ(Restore("1", dates[1], folder, c.selection), "Success") << c.what << s.LogText("1", true);
    SetTargetFactoryForTesting(nullptr);
    // The restored tree lies under "source", the folder the member names begin with.
    EXPECT_EQ(RegularFiles(folder + "/source"), Only(middle, c.files)) << c.what;
    const std::string log = s.LogText("1", true);
    // The trailing newline keeps a count of 1 from matching "Files restored: 10".
    EXPECT_NE(log.find("Files restored: " + std::to_string(c.files.size()) + "\n"), std::string::npos)
        << c.what << log;

    // The newest archive is after the date; the full one is read before its
    // central directory (beyond the end record's search) only when it gives
    // back a member.
    const auto& reads = ReadCountingTarget::ReadsAt();
    EXPECT_EQ(reads.count(archives[2]), 0u) << c.what;
    // Both older archives are opened in every case, even one that gives back nothing, so each has
    // exactly one entry.
    for (int i = 0; i < 2; ++i) {
      const std::string path = s.Target(archives[i]);
      auto check = RunCommand("/usr/bin/python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).start_dir)' " +
                              Quote(path));
      const uint64_t directory = std::stoull(check.output);
      const uint64_t size = fs::file_size(path);
      // Reads starting here are the end-record search. For a 300000-byte archive that is offset
      // 234443; an archive of at most 65557 bytes is searched from 0.
      const uint64_t endSearch = size > 65557 ? size - 65557 : 0;
      ASSERT_EQ(reads.count(archives[i]), 1u) << c.what;
      int dataReads = 0;
      // A data read begins before the central directory offset that Python's zipfile reports as
      // start_dir, and is not the end-record search; each comparison adds 0 or 1.
      for (uint64_t at : reads.at(archives[i])) dataReads += at < directory && at != endSearch;
      // The middle archive gives back data in every case. Every selection takes a member from it:
      // a.txt, z.kdbx or sub/c.txt. The full archive gives back data only where oldestRead is set.
      EXPECT_EQ(dataReads > 0, i == 1 || c.oldestRead) << c.what << " archive " << i;
    }
  }
}

// Restores to the places the files came from. Only an existing file is asked about; files removed
// since the backup are restored without a question. Members added afterwards that would land
// outside the backed-up folders are refused and named in the log.
TEST_F(RestoreSelectionRunTest, OriginalLocationAsksAboutNewerFilesAndStaysInTheBackedUpFolders) {
  s.InstallConfig("2");
  s.SetSelection("2", {{s.Source("docs"), "3"}, {s.Source("flat"), "2"}});
  WriteFile(s.Source("docs/report.odt"), "good report");
  WriteFile(s.Source("docs/deep/notes.txt"), "notes");
  WriteFile(s.Source("flat/f.txt"), "flat");
  Backup("2");
  const int64_t date = Dates("2").at(0);
  const std::string archive = s.Target(s.TargetFiles().at(0));
  // Members that would land outside the backed-up folders: beside them, and
  // below a folder backed up without its subfolders.
  auto add = RunCommand("/usr/bin/python3 - " + Quote(archive) + R"( <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "a") as z:
    for name in ["elsewhere/evil.txt", "flat/deeper/evil.txt", "top.txt"]:
        z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), "payload")
EOF
)");
  ASSERT_EQ(add.exitCode, 0) << add.output;

  // Changed and moved a minute ahead, so the local copy is newer than the archived one. The
  // removals leave files that must come back unasked.
  WriteFile(s.Source("docs/report.odt"), "overwritten this morning");
  SetModificationTime(s.Source("docs/report.odt"), ::time(nullptr) + 60);
  fs::remove_all(s.Source("docs/deep"));
  fs::remove(s.Source("flat/f.txt"));

  std::vector<std::string> asked;
  const std::string result =
      Restore("2", date, out / "unused", {{}, {}, /*originalLocation=*/true}, OverwriteAnswer::kNo, &asked);
  EXPECT_EQ(asked, std::vector<std::string>{s.Source("docs/report.odt")});
  EXPECT_EQ(ReadFile(s.Source("docs/report.odt")), "overwritten this morning");  // "No" obeyed
  EXPECT_EQ(ReadFile(s.Source("docs/deep/notes.txt")), "notes");
  EXPECT_EQ(ReadFile(s.Source("flat/f.txt")), "flat");
  for (const char* name : {"elsewhere", "flat/deeper", "top.txt"}) EXPECT_FALSE(fs::exists(s.Source(name))) << name;
  EXPECT_FALSE(fs::exists(out / "unused"));
  const std::string log = s.LogText("2", true);
  EXPECT_NE(log.find("File skipped: docs/report.odt"), std::string::npos) << log;
  EXPECT_NE(log.find("Failure - Outside the backed-up folders, not restored (elsewhere/evil.txt)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Failure - Outside the backed-up folders, not restored (flat/deeper/evil.txt)"), std::string::npos);
  // The result text carries the top.txt refusal, while the other two appear only in the log.
  EXPECT_EQ(result, "Failure - Outside the backed-up folders, not restored (top.txt)");

  // "Yes" replaces it.
  Restore("2", date, out / "unused", {{"docs/report.odt"}, {}, true}, OverwriteAnswer::kYes);
  EXPECT_EQ(ReadFile(s.Source("docs/report.odt")), "good report");
}

// Each refused selection must fail before anything is written. No restore folder and no restore
// log may appear, and the config must be unchanged byte for byte. FailureText must match the
// result text.
TEST_F(RestoreSelectionRunTest, RefusedSelectionsWriteNothing) {
  WriteFile(s.Source("f.txt"), "x");
  s.InstallConfig("3", {{"1192", out / "into"}});
  Backup("3");
  ProfileFile::Write(s.ConfigPath("3"), "Settings", "1181", std::to_string(Dates("3").at(0)));
  // Read after the date is written, so the comparison covers only what the restore itself might
  // change.
  const std::string config = ReadFile(s.ConfigPath("3"));
  const struct {
    RestoreSelection selection;
    std::string says;
  } cases[] = {
      {{{"source/../../etc"}, {}}, "Failure - A path to restore must not contain \"..\" (source/../../etc)"},
      {{{"/etc"}, {}, true}, "Failure - A path to restore must be relative to the backup, not absolute (/etc)"},
      {{{std::string("source\0x", 8)}, {}}, "Failure - A path to restore contains a NUL character"},
  };
  for (const auto& c : cases) {
    FileMap files;
    {
      CZipper lister(s.ConfigPath("3"));
      lister.ListBackupContents(files);
    }
    ASSERT_EQ(files.size(), 1u);
    // Removed before each case, so its absence afterwards proves this case wrote no log.
    fs::remove(LogPath(s.ConfigPath("3"), true));
    RunControl control;
    CZipper restorer(s.ConfigPath("3"), &control);
    restorer.Restore(files, c.selection);
    EXPECT_EQ(control.resultText, c.says);
    EXPECT_EQ(restorer.FailureText(), c.says);
    EXPECT_FALSE(fs::exists(out / "into"));
    EXPECT_FALSE(fs::exists(LogPath(s.ConfigPath("3"), true)));  // no restore log either
    EXPECT_EQ(ReadFile(s.ConfigPath("3")), config);
  }
}

}  // namespace
}  // namespace stowline
