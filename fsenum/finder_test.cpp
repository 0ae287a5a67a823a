/*
 * Tests of CQnwNetFind and SourceFile against real folders made under a scratch folder: which
 * entry kinds a pattern lists and with what attributes, that links are listed and opened as links
 * and never through them, that paths longer than PATH_MAX still work, and how ClampFileTime maps
 * file times. ListAll gathers one pattern's listing into a map keyed by name, which each test then
 * checks entry by entry.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <set>

#include "fsenum/CQnwNetFind.h"
#include "fsenum/LongPath.h"
#include "fsenum/SourceFile.h"
#include "tests/TestSupport.h"

namespace stowline {
namespace {

using namespace stowline::testing;

// Keyed by name, so the result comes sorted and a later entry with a name already seen replaces
// the earlier one.
std::map<std::string, FileEntry> ListAll(const std::string& pattern) {
  std::map<std::string, FileEntry> out;
  CQnwNetFind find;
  bool more = find.FindPath(pattern);
  // FindNextFile steps to the next entry and says whether another follows, so the entry it reaches
  // is recorded even when it returns false; a FindPath that returns false records nothing.
  while (more) {
    more = find.FindNextFile();
    out[find.GetFileName()] = find.DetachedEntry();
  }
  return out;
}

TEST(FinderTest, ListsFilesFoldersAndLinksButNeverSpecialFiles) {
  ScratchDir dir("finder");
  WriteFile(dir / "plain.txt", "12345");
  WriteFile(dir / ".hidden", "");
  WriteFile(dir / "readonly", "x");
  ::chmod((dir / "readonly").c_str(), 0444);
  fs::create_directory(dir / "sub");
  // The FIFO and the socket must both be missing from the names checked below; the socket is bound
  // only when its path fits in sun_path.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // loop points at the folder that holds it, so it must come back as a link and not as a folder.
  fs::create_directory_symlink(dir.Path(), dir / "loop");
  fs::create_symlink(dir / "plain.txt", dir / "filelink");
  fs::create_symlink(dir / "missing", dir / "dangling");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = dir / "sock";
  if (socketPath.size() < sizeof address.sun_path) {
    std::strcpy(address.sun_path, socketPath.c_str());
    ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }

  // The expected set shows that *.* also matches names without a dot, such as sub and readonly,
  // and that . and .. are listed.
  auto entries = ListAll(dir.Path() + "/*.*");
  std::set<std::string> names;
  for (const auto& [name, e] : entries) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "plain.txt", ".hidden", "readonly", "sub", "filelink",
                                          "loop", "dangling"}));
  EXPECT_EQ(entries["plain.txt"].size, 5u);
  EXPECT_EQ(entries["plain.txt"].attributes, kAttrArchive);
  EXPECT_TRUE(S_ISREG(entries["plain.txt"].mode));
  EXPECT_EQ(entries["readonly"].mode & 0777, 0444u);
  // Links of every kind are listed as links, never as what they point to.
  for (const char* link : {"filelink", "loop", "dangling"}) {
    EXPECT_TRUE(entries[link].IsLink()) << link;
    EXPECT_FALSE(entries[link].IsDirectory()) << link;
    EXPECT_EQ(entries[link].attributes, kAttrArchive) << link;
    // A link's size is the length of its target text, compared here with what read_symlink gives
    // back.
    EXPECT_EQ(entries[link].size, fs::read_symlink(dir / link).string().size()) << link;
  }
  EXPECT_EQ(entries[".hidden"].attributes, kAttrArchive | kAttrHidden);
  EXPECT_EQ(entries["readonly"].attributes, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(entries["sub"].attributes, kAttrDirectory);
  EXPECT_TRUE(entries["."].IsDots());
  ::close(sock);

  // Only plain.txt ends in .txt in any case; filelink and .hidden have no such ending.
  EXPECT_EQ(ListAll(dir.Path() + "/*.TXT").size(), 1u);  // patterns ignore ASCII case
  EXPECT_TRUE(ListAll(dir / "nothing-here/*.*").empty());
  EXPECT_TRUE(ListAll("Network\\Workgroup\\*.*").empty());  // no network neighbourhood
  // ToFileSystemPath gives empty for a network neighbourhood name and passes an absolute path
  // through unchanged.
  EXPECT_EQ(CQnwNetFind::ToFileSystemPath("Network\\Workgroup"), "");
  EXPECT_EQ(CQnwNetFind::ToFileSystemPath("/mnt/share/x"), "/mnt/share/x");

  // Opening a source refuses a FIFO at once instead of blocking.
  EXPECT_FALSE(SourceFile::Open(dir / "fifo").has_value());
  // A link is read as its text, never through it.
  EXPECT_FALSE(SourceFile::Open(dir / "filelink").has_value());
  EXPECT_FALSE(SourceFile::OpenLink(dir / "plain.txt").has_value());
  // The dangling link can still be opened as a link: its text is the target path, and the next
  // Read gives 0 for end of file.
  auto link = SourceFile::OpenLink(dir / "dangling");
  ASSERT_TRUE(link.has_value());
  char text[PATH_MAX];
  const ssize_t n = link->Read(text, sizeof text);
  // A failed Read gives a negative n, which the guard turns into an empty string instead of a bad
  // length.
  EXPECT_EQ(std::string(text, n > 0 ? n : 0), dir / "missing");
  EXPECT_EQ(link->Read(text, sizeof text), 0);
  EXPECT_TRUE(link->Entry().IsLink());
}

TEST(FinderTest, WalksPathsLongerThanPathMax) {
  ScratchDir dir("finder");
  std::string path = dir.Path();
  // Each step adds 201 characters; with a PATH_MAX of 4096 the path keeps growing until it is at
  // least 4596 long.
  const std::string component(200, 'd');
  while (path.size() < PATH_MAX + 500) path += "/" + component;
  // Make the chain with descriptors, as the kernel refuses the whole path at once.
  UniqueFd fd(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY));
  // i moves through the offset of each component in path, 201 at a time, so one level is made for
  // each component and fd follows down into it.
  for (size_t i = dir.Path().size() + 1; i < path.size(); i += component.size() + 1) {
    ASSERT_EQ(::mkdirat(fd.Get(), component.c_str(), 0700), 0);
    fd = UniqueFd(::openat(fd.Get(), component.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(fd.Valid());
  }
  UniqueFd file(::openat(fd.Get(), "deep.txt", O_WRONLY | O_CREAT, 0600));
  ASSERT_EQ(::write(file.Get(), "deep", 4), 4);

  // Listing, opening and the status call below all take the full path, which is longer than
  // PATH_MAX.
  auto entries = ListAll(path + "/*.*");
  ASSERT_EQ(entries.count("deep.txt"), 1u);
  EXPECT_EQ(entries["deep.txt"].size, 4u);
  auto source = SourceFile::Open(path + "/deep.txt");
  ASSERT_TRUE(source.has_value());
  char buffer[8];
  EXPECT_EQ(source->Read(buffer, sizeof buffer), 4);
  ASSERT_TRUE(StatPath(path + "/deep.txt").has_value());
  // Clean-up of such a tree needs descriptors too.
  RunCommand("rm -rf " + Quote(dir / component));
}

TEST(FinderTest, FileTimesAreMadeSafe) {
  struct TzReset {
    ~TzReset() { ::tzset(); }  // runs after `zone` restored TZ
  } reset;
  // TZ is pinned to UTC for the test, and TzReset's tzset lets the C library read TZ again once it
  // is restored.
  ScopedEnv zone("TZ", "UTC");
  ::tzset();
  // Gives seconds since 1970 for a UTC calendar time; timegm does not depend on TZ.
  auto at = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<int64_t>(::timegm(&t));
  };
  // The table expects times before 1971, and from 3000 on, to become February 1970 with the same
  // day of month and time of day: 1969-07-20 20:17:40 becomes 1970-02-20 20:17:40.
  const struct {
    int64_t in, out;
  } cases[] = {
      {at(2020, 5, 6, 7, 8, 9), at(2020, 5, 6, 7, 8, 9)},        // common: unchanged
      {at(1969, 7, 20, 20, 17, 40), at(1970, 2, 20, 20, 17, 40)},  // before 1971
      {at(1970, 1, 5, 1, 2, 3), at(1970, 2, 5, 1, 2, 3)},
      {at(3001, 3, 4, 5, 6, 7), at(1970, 2, 4, 5, 6, 7)},         // 3000 and later
  };
  for (const auto& c : cases) EXPECT_EQ(ClampFileTime(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace stowline
