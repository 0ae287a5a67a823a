/*
 * Tests the FTP location helpers against fixed tables: splitting a target folder into host and
 * path, parsing a host with an optional port, building percent-encoded URLs, rejecting unusable
 * paths, and parsing MLSD and LIST directory listings. Each table row is checked on its own, and
 * the location text is in the message of every failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "targets/CFTPWrapper.h"
#include "targets/FtpListing.h"
#include "targets/FtpLocation.h"

namespace stowline {
namespace {

// Per the table, the scheme is matched in any case and with either slash kind, backslashes become
// slashes, and the folder always gets a leading and a trailing slash; a port stays in the host,
// and "sftp:" is not stripped, so it becomes the host.
TEST(FtpLocationTest, PreparePathSplitsHostAndFolder) {
  struct Case {
    std::string location, host, path;
  } cases[] = {
      {"ftp://files.example.com/backups", "files.example.com", "/backups/"},
      {"FTP://Files.Example.com/backups/", "Files.Example.com", "/backups/"},
      {"fTp:\\\\files.example.com\\backups\\", "files.example.com", "/backups/"},
      {"files.example.com\\backups\\daily", "files.example.com", "/backups/daily/"},
      {"files.example.com/backups/daily/", "files.example.com", "/backups/daily/"},
      {"files.example.com", "files.example.com", "/"},
      {"ftp://files.example.com", "files.example.com", "/"},
      {"files.example.com:2121/dir", "files.example.com:2121", "/dir/"},
      {"sftp://files.example.com/dir", "sftp:", "//files.example.com/dir/"},
  };
  for (const Case& c : cases) {
    CFTPWrapper target("");
    // path is both input and output: it holds the whole location going in and only the folder
    // coming out.
    std::string path = c.location, host, error;
    EXPECT_TRUE(target.PreparePath(path, host, error)) << c.location;
    EXPECT_EQ(host, c.host) << c.location;
    EXPECT_EQ(path, c.path) << c.location;
    EXPECT_EQ(error, "") << c.location;
  }
}

// Without a port, 21 is used; a port must be all digits in 1..65535. Bracketed IPv6 keeps its
// brackets. User info, whitespace, CR/LF, '#' and anything after "]" other than a port are
// refused.
TEST(FtpLocationTest, HostWithOptionalPort) {
  struct Case {
    std::string text;
    bool ok;
    std::string host;
    long port;
  } cases[] = {
      {"files.example.com", true, "files.example.com", 21},
      {"127.0.0.1:2121", true, "127.0.0.1", 2121},
      {"host:65535", true, "host", 65535},
      {"[::1]", true, "[::1]", 21},
      {"[::1]:990", true, "[::1]", 990},
      {"host:", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:21x", false, "", 0},
      {"host:21:22", false, "", 0},
      {":21", false, "", 0},
      {"", false, "", 0},
      {"user@host", false, "", 0},
      {"user:secret@host", false, "", 0},
      {"two words", false, "", 0},
      {"host\r\nDELE x", false, "", 0},
      {"host#frag", false, "", 0},
      {"[::1]x", false, "", 0},
      {"[zz::1]", false, "", 0},
  };
  for (const Case& c : cases) {
    FtpServerAddress address;
    // ASSERT rather than EXPECT: a wrong verdict ends the test before the address fields are read.
    ASSERT_EQ(ParseFtpHost(c.text, address), c.ok) << c.text;
    // Address fields are only defined for accepted text.
    if (!c.ok) continue;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
  }
}

// The path's leading slash is sent as %2F, which makes the path absolute rather than relative to
// the login folder. Space, '%', '#', '?', ';', '=' and UTF-8 bytes are percent-encoded, so
// ";type=a" stays part of the name and is not read as a type parameter.
TEST(FtpLocationTest, UrlsCarryPathsLiterally) {
  FtpServerAddress address{"127.0.0.1", 2121};
  EXPECT_EQ(FtpUrl(address, "/"), "ftp://127.0.0.1:2121/%2F");
  EXPECT_EQ(FtpUrl(address, "/dir with space/a%b#c?.zip"),
            "ftp://127.0.0.1:2121/%2Fdir%20with%20space/a%25b%23c%3F.zip");
  EXPECT_EQ(FtpUrl(address, "/Gr\xC3\xBC\xC3\x9F" "e/x;type=a"),
            "ftp://127.0.0.1:2121/%2FGr%C3%BC%C3%9Fe/x%3Btype%3Da");
}

// A usable path is non-empty, starts with '/' and holds no CR, LF, NUL or DEL.
TEST(FtpLocationTest, ControlCharactersMakePathsUnusable) {
  EXPECT_TRUE(IsUsableFtpPath("/dir/Archive 2024.zip"));
  EXPECT_FALSE(IsUsableFtpPath("dir/Archive.zip"));
  EXPECT_FALSE(IsUsableFtpPath(""));
  EXPECT_FALSE(IsUsableFtpPath("/dir/a.zip\r\nDELE /dir/b.zip"));
  EXPECT_FALSE(IsUsableFtpPath("/dir/a\n.zip"));
  // The length argument keeps the embedded NUL, which a plain C string would cut off.
  EXPECT_FALSE(IsUsableFtpPath(std::string("/dir/a\0b", 8)));
  EXPECT_FALSE(IsUsableFtpPath("/dir/a\x7F"));
}

struct Listed {
  std::string name;
  bool isFile;
  uint64_t size;
};

void ExpectEntries(const std::vector<FtpListEntry>& got, const std::vector<Listed>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].isFile, want[i].isFile) << want[i].name;
    EXPECT_EQ(got[i].size, want[i].size) << want[i].name;
  }
}

// Facts are matched in any case, and the size may reach the largest uint64. Only type=file entries
// count as files; dir, cdir, pdir and links do not. Directories report 0 because they carry sizd,
// not size. Names may hold ';' and '='. Lines with no type, with a CR or '/' in the name, or with
// no "; " separator are dropped.
TEST(FtpListingTest, MachineReadableListing) {
  std::string text =
      "type=cdir;sizd=4096;modify=20240102030405; .\r\n"
      "type=pdir;sizd=4096; ..\r\n"
      "type=dir;sizd=4096;modify=20240102030405; sub folder\r\n"
      "type=file;size=1234;modify=20240102030405;perm=r; Archive 2024-01-02.zip\r\n"
      "Type=File;Size=18446744073709551615; big.zip\r\n"
      "type=OS.unix=slink:/x;size=3; link\r\n"
      "size=5; untyped\r\n"
      "type=file;size=7; a;b=c.zip\r\n"
      "type=file;size=9; evil\rDELE x\r\n"
      "type=file;size=9; semi/slash\r\n"
      "garbage\r\n";
  ExpectEntries(ParseMlsdListing(text), {{".", false, 0},
                                         {"..", false, 0},
                                         {"sub folder", false, 0},
                                         {"Archive 2024-01-02.zip", true, 1234},
                                         {"big.zip", true, 18446744073709551615ull},
                                         {"link", false, 3},
                                         {"a;b=c.zip", true, 7}});
}

// The "total" line and any line whose size is not a number are dropped. Unix names keep inner
// double spaces, a missing group column, and text that looks like a date. A symlink keeps " ->
// target" in its name and is not a file. A DOS <DIR> entry gets size 0.
TEST(FtpListingTest, UnixAndDosListings) {
  std::string text =
      "total 12\r\n"
      "drwxr-xr-x   2 owner group     4096 Jan 02 12:34 .\r\n"
      "drwxr-xr-x   2 owner group     4096 Jan 02 12:34 ..\r\n"
      "drwxr-xr-x   2 owner group     4096 Jan 02 12:34 sub\r\n"
      "-rw-r--r--   1 owner group  5000000 Dec 31  2023 Archive  two spaces.zip\r\n"
      "-rw-r--r--   1 owner        42 Mar  3 09:00 no group.zip\n"
      "-rw-r--r--   1 123 456 7 Jan 02 12:34 Jan 02 12:34.zip\r\n"
      "lrwxrwxrwx   1 owner group        9 Jan 02 12:34 link -> Archive.zip\r\n"
      "01-02-24  12:34PM       <DIR>          Dos Folder\r\n"
      "01-02-2024  08:00AM                 1234 Dos File.zip\r\n"
      "-rw-r--r--   1 owner group  big Jan 02 12:34 unparsable.zip\r\n";
  ExpectEntries(ParseListListing(text), {{".", false, 4096},
                                         {"..", false, 4096},
                                         {"sub", false, 4096},
                                         {"Archive  two spaces.zip", true, 5000000},
                                         {"no group.zip", true, 42},
                                         {"Jan 02 12:34.zip", true, 7},
                                         {"link -> Archive.zip", false, 9},
                                         {"Dos Folder", false, 0},
                                         {"Dos File.zip", true, 1234}});
}

}  // namespace
}  // namespace stowline
