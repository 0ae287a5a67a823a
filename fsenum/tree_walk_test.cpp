#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fsenum/CQnwNetFind.h"
#include "fsenum/TreeWalk.h"
#include "tests/TestSupport.h"

namespace stowline {
namespace {

using namespace stowline::testing;

std::string Describe(const std::string& path, const FileEntry& e) {
  return path + " attributes=" + std::to_string(e.attributes) + " mode=" + std::to_string(e.mode) +
         " size=" + std::to_string(e.size) + " written=" + std::to_string(e.lastWriteTime) + "." +
         std::to_string(e.lastWriteNanoseconds);
}

// The walk on one thread that the scan made before, entering each folder
// where it is met.
void WalkAlone(const std::string& path, std::vector<std::string>* out) {
  CQnwNetFind find;
  find.SetFolderDetails(false);
  bool more = find.FindPath(path + "/*.*");
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    out->push_back(Describe(path + "/" + find.GetFileName(), find.Current()));
    if (find.IsDirectory()) WalkAlone(path + "/" + find.GetFileName(), out);
  }
}

std::vector<std::string> WalkAlone(const std::string& root) {
  std::vector<std::string> out;
  WalkAlone(root, &out);
  return out;
}

void Visit(TreeWalk& walk, TreeWalk::Folder* folder, const std::string& path, std::vector<std::string>* out) {
  while (const auto* entries = walk.Next(folder)) {
    for (const TreeWalk::Entry& e : *entries) {
      out->push_back(Describe(path + "/" + e.entry.name, e.entry));
      if (e.subfolder != nullptr) Visit(walk, e.subfolder, path + "/" + e.entry.name, out);
    }
  }
  walk.Done(folder);
}

std::vector<std::string> Walk(const std::string& root, unsigned workers) {
  std::vector<std::string> out;
  TreeWalk walk(workers, true);
  Visit(walk, walk.Root(root), root, &out);
  return out;
}

// Chains, wide folders, empty ones, links of every kind, a FIFO, and a
// folder long enough to come in several parts with subfolders among them.
void MakeTree(const std::string& root) {
  for (int i = 0; i < 40; ++i) {
    std::string chain = root + "/chain" + std::to_string(i);
    for (int depth = 0; depth < 6; ++depth) chain += "/d" + std::to_string(depth);
    WriteFile(chain + "/leaf.txt", std::string(i, 'x'));
  }
  for (int i = 0; i < 300; ++i) WriteFile(root + "/wide/f" + std::to_string(i), std::to_string(i));
  for (int i = 0; i < 60; ++i) fs::create_directories(root + "/wide/sub" + std::to_string(i) + "/empty");
  const std::string big = root + "/big";
  fs::create_directories(big);
  const size_t count = 2 * TreeWalk::kPartEntries + 500;
  for (size_t i = 0; i < count; ++i) {
    if (i % 1000 == 7) WriteFile(big + "/folder" + std::to_string(i) + "/inside.txt", "in");
    else UniqueFd(::open((big + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0640));
  }
  fs::create_directory_symlink(root + "/wide", root + "/link-to-folder");
  fs::create_symlink(root + "/wide/f1", root + "/link-to-file");
  fs::create_symlink(root + "/missing", root + "/dangling");
  ASSERT_EQ(::mkfifo((root + "/wide/fifo").c_str(), 0600), 0);
}

TEST(TreeWalkTest, GivesWhatAWalkOnOneThreadGivesInItsOrder) {
  ScratchDir dir("walk");
  MakeTree(dir.Path());
  const std::vector<std::string> expected = WalkAlone(dir.Path());
  ASSERT_GT(expected.size(), 2 * TreeWalk::kPartEntries);
  for (unsigned workers : {0u, 1u, 3u}) {
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(Walk(dir.Path(), workers), expected) << workers << " workers, round " << round;
    }
  }
}

TEST(TreeWalkTest, WithoutRecursionFoldersAreEntriesOnly) {
  ScratchDir dir("walk");
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "sub/inner.txt", "i");
  TreeWalk walk(2, false);
  TreeWalk::Folder* root = walk.Root(dir.Path());
  std::vector<std::string> names;
  while (const auto* entries = walk.Next(root)) {
    for (const TreeWalk::Entry& e : *entries) {
      names.push_back(e.entry.name);
      EXPECT_EQ(e.subfolder, nullptr);
    }
  }
  walk.Done(root);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));
}

TEST(TreeWalkTest, RootsThatCannotBeListedGiveNothingAndSayWhy) {
  ScratchDir dir("walk");
  WriteFile(dir / "file", "x");
  fs::create_directory(dir / "empty");
  const struct {
    std::string root;
    int error;
  } cases[] = {
      {dir / "missing", ENOENT}, {dir / "file", ENOTDIR}, {"relative/path", EINVAL}, {"", EINVAL},
      {dir / "empty", 0},  // nothing in it, and nothing wrong
  };
  for (const auto& c : cases) {
    TreeWalk walk(1, true);
    TreeWalk::Folder* folder = walk.Root(c.root);
    EXPECT_EQ(walk.Next(folder), nullptr) << c.root;
    EXPECT_EQ(TreeWalk::Error(folder), c.error) << c.root;
    walk.Done(folder);
  }
}

// Each folder says why its entries are missing: one that may not be opened,
// and one that may be read but not searched (its names come, the status of
// none). The others are listed whole.
TEST(TreeWalkTest, FoldersTheUserMayNotReadSayWhy) {
  ScratchDir dir("walk");
  WriteFile(dir / "top/open/a.txt", "a");
  WriteFile(dir / "top/locked/secret.txt", "s");
  WriteFile(dir / "top/names/n.txt", "n");
  GiveToUnprivilegedUser(dir.Path());
  ::chmod((dir / "top/locked").c_str(), 0);
  ::chmod((dir / "top/names").c_str(), 0444);
  for (unsigned workers : {0u, 2u}) {
    const std::string seen = AsUnprivilegedUser([&] {
      std::string out;
      std::function<void(TreeWalk&, TreeWalk::Folder*, const std::string&)> visit =
          [&](TreeWalk& walk, TreeWalk::Folder* folder, const std::string& name) {
            while (const auto* entries = walk.Next(folder)) {
              for (const TreeWalk::Entry& e : *entries) {
                if (e.subfolder != nullptr) visit(walk, e.subfolder, name + "/" + e.entry.name);
                else out += name + "/" + e.entry.name + "\n";
              }
            }
            out += name + " error=" + std::to_string(TreeWalk::Error(folder)) + "\n";
            walk.Done(folder);
          };
      TreeWalk walk(workers, true);
      visit(walk, walk.Root(dir / "top"), "top");
      return out;
    });
    std::vector<std::string> lines;
    std::istringstream in(seen);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    const std::string denied = std::to_string(EACCES);
    EXPECT_EQ(lines, (std::vector<std::string>{"top error=0", "top/locked error=" + denied,
                                               "top/names error=" + denied, "top/open error=0", "top/open/a.txt"}))
        << workers << ": " << seen;
  }
}

// Folders come by name and type alone (no status call), files with every
// detail; a subfolder is opened through its parent's open folder, so one
// replaced by a link after its parent was listed is not followed.
TEST(TreeWalkTest, EntersFoldersThroughTheirParentNeverThroughALink) {
  ScratchDir dir("walk");
  WriteFile(dir / "top/inner/mine.txt", "mine");
  fs::create_directory(dir / "top/inner/deeper");
  WriteFile(dir / "elsewhere/secret.txt", "s");
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    TreeWalk walk(0, true);
    TreeWalk::Folder* root = walk.Root(dir / "top");
    const auto* entries = walk.Next(root);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 1u);
    TreeWalk::Folder* inner = (*entries)[0].subfolder;
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE((*entries)[0].entry.IsDirectory());
    EXPECT_EQ((*entries)[0].entry.lastWriteTime, 0);  // no status call for it
    if (swap) {
      fs::rename(dir / "top/inner", dir / "top/moved");
      fs::create_directory_symlink(dir / "elsewhere", dir / "top/inner");
      EXPECT_EQ(walk.Next(inner), nullptr);
      EXPECT_EQ(TreeWalk::Error(inner), ENOTDIR);  // a link now, never followed
    } else {
      const auto* inside = walk.Next(inner);
      ASSERT_NE(inside, nullptr);
      std::map<std::string, FileEntry> found;
      for (const TreeWalk::Entry& e : *inside) found[e.entry.name] = e.entry;
      EXPECT_EQ(found["mine.txt"].size, 4u);
      EXPECT_NE(found["mine.txt"].lastWriteTime, 0);
      EXPECT_TRUE(found["deeper"].IsDirectory());
      EXPECT_EQ(found["deeper"].lastWriteTime, 0);
      EXPECT_EQ(walk.Next(inner), nullptr);
      EXPECT_EQ(TreeWalk::Error(inner), 0);
    }
    walk.Done(inner);
    EXPECT_EQ(walk.Next(root), nullptr);
    walk.Done(root);
  }
}

// A reader that stops half way (a stop asked for) leaves folders listed,
// being listed and queued behind; the walk ends at once and frees them.
TEST(TreeWalkTest, AReaderCanLeaveAtAnyPoint) {
  ScratchDir dir("walk");
  MakeTree(dir.Path());
  for (unsigned workers : {1u, 3u}) {
    for (size_t leaveAfter : {size_t{0}, size_t{1}, size_t{50}, size_t{5000}}) {
      const auto start = std::chrono::steady_clock::now();
      {
        TreeWalk walk(workers, true);
        size_t seen = 0;
        // Visits depth first until `leaveAfter` entries were seen, then
        // unwinds calling Done on every open folder, as the scan does.
        std::function<void(TreeWalk::Folder*)> visit = [&](TreeWalk::Folder* folder) {
          while (seen < leaveAfter) {
            const auto* entries = walk.Next(folder);
            if (entries == nullptr) break;
            for (const TreeWalk::Entry& e : *entries) {
              if (++seen >= leaveAfter) break;
              if (e.subfolder != nullptr) visit(e.subfolder);
            }
          }
          walk.Done(folder);
        };
        visit(walk.Root(dir.Path()));
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << workers << " " << leaveAfter;
    }
  }
}

}  // namespace
}  // namespace stowline
