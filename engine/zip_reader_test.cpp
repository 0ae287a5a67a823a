/*
 * Checks ZipReader on archives made by Info-ZIP zip, Python's zipfile, this project's ZipWriter,
 * and bytes damaged by hand. WalkArchive walks an archive as a restore does: it opens the archive,
 * lists it, then opens, reads and closes each member, keeping each step's result in a Member.
 * Walk::FirstError turns those results into the single value each test expects. Damage tests find
 * record offsets in WriterArchive's output with LayoutOf, patch little-endian fields in a copy
 * with Put16 and Put32, and read the copy from memory through WalkBytes.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Cp437.h"
#include "engine/ZipMemoryFiles.h"
#include "engine/ZipReader.h"
#include "engine/ZipTestSupport.h"
#include "engine/ZipWriter.h"
#include "targets/FolderFileFunctions.h"

namespace stowline {
namespace {

using ziptest::NoiseBytes;
using ziptest::ReadWholeFile;
using ziptest::RunPython;
using ziptest::RunTool;
using ziptest::ScratchDir;
using ziptest::ToolResult;
using ziptest::WriteWholeFile;

ZipFileFunctions FolderFunctions() {
  ZipFileFunctions io;
  FillFolderFileFunctions(io);
  return io;
}

// Each field holds the result of one step for this member. When OpenMember fails, reading and
// closing are skipped, so read and close stay kZipOk.
struct Member {
  ZipMemberEntry entry;
  int info = kZipOk;
  int open = kZipOk;
  int read = kZipOk;  // the last ReadMember result when negative
  int close = kZipOk;
  std::string data;
};

struct Walk {
  int open = kZipOk;
  int move = kZipOk;  // the result that ended the member list
  std::string comment;
  std::vector<Member> members;

  // The first failure anywhere, or kZipOk.
  int FirstError() const {
    // Results are checked in walk order: the open, then each member's info, open, read and close,
    // then the result that ended the list. kZipEndOfList there means the list was read to its end.
    if (open != kZipOk) return open;
    for (const Member& m : members) {
      for (int r : {m.info, m.open, m.read, m.close}) {
        if (r != kZipOk) return r;
      }
    }
    return move == kZipEndOfList ? kZipOk : move;
  }
  // Linear search for the first member with exactly this name; returns nullptr when there is none.
  const Member* Find(const std::string& name) const {
    for (const Member& m : members) {
      if (m.entry.name == name) return &m;
    }
    return nullptr;
  }
};

// Lists, opens, reads and closes every member, as a restore does.
Walk WalkArchive(const std::string& path, const ZipFileFunctions& io) {
  Walk walk;
  std::unique_ptr<ZipReader> reader;
  walk.open = ZipReader::Open(path, io, &reader);
  if (walk.open != kZipOk) return walk;
  walk.comment = reader->Comment();
  std::vector<char> buffer(16384);
  int r = reader->GoToFirstMember();
  // The guard stops the walk after 100000 members even if a damaged list never ends.
  for (int guard = 0; r == kZipOk && guard < 100000; ++guard, r = reader->GoToNextMember()) {
    Member m;
    // OpenMember is tried even when GetMemberInfo failed. A refused name is therefore seen at both
    // steps, and RefusesUnsafeMemberNames checks both.
    m.info = reader->GetMemberInfo(&m.entry);
    m.open = reader->OpenMember();
    if (m.open == kZipOk) {
      int64_t n;
      while ((n = reader->ReadMember(buffer.data(), buffer.size())) > 0) m.data.append(buffer.data(), n);
      if (n < 0) m.read = static_cast<int>(n);
      m.close = reader->CloseMember();
    }
    walk.members.push_back(std::move(m));
  }
  walk.move = r;
  return walk;
}

// Puts the bytes into an in-memory file named a.zip and walks it. Nothing is written to disk.
Walk WalkBytes(const std::string& bytes) {
  ZipMemoryFiles files;
  files.Put("a.zip", bytes);
  return WalkArchive("a.zip", files.Functions());
}

TEST(ZipReaderTest, ReadsArchivesMadeByZip) {
  ScratchDir dir;
  std::string numbers;
  for (int i = 0; i < 5000; ++i) numbers += std::to_string(i) + "\n";
  std::filesystem::create_directory(dir / "d");
  WriteWholeFile(dir / "nums.txt", numbers);
  WriteWholeFile(dir / "d/nums.txt", numbers);
  WriteWholeFile(dir / "noise.bin", NoiseBytes(3000, 2));
  WriteWholeFile(dir / "empty", "");
  WriteWholeFile(dir / "comment.txt", "archive comment\n");
  // The odd second 1700000001 would be lost to two-second DOS time, so only the exact time field
  // can carry it.
  const struct timespec odd[2] = {{1700000001, 0}, {1700000001, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "nums.txt").c_str(), odd, 0), 0);
  struct Case {
    const char* option;
    uint16_t file_method;
  };
  // -0 stores (method 0) and -9 deflates (method 8). Only the two number files have their method
  // checked below.
  for (const Case& c : {Case{"-0", 0}, Case{"-9", 8}}) {
    SCOPED_TRACE(c.option);
    // Removing the previous archive makes zip build a new one instead of updating the old.
    std::remove((dir / "z.zip").c_str());
    ToolResult zip = RunTool({"zip", "-q", c.option, "-z", "z.zip", "nums.txt", "d", "d/nums.txt",
                              "noise.bin", "empty"},
                             dir, dir.path(), dir / "comment.txt");
    ASSERT_EQ(zip.exit_code, 0) << zip.output;
    Walk walk = WalkArchive(dir / "z.zip", FolderFunctions());
    ASSERT_EQ(walk.FirstError(), kZipOk);
    EXPECT_EQ(walk.comment, "archive comment");
    ASSERT_EQ(walk.members.size(), 5u);
    const Member* folder = walk.Find("d/");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->entry.IsFolder());
    for (const char* name : {"nums.txt", "d/nums.txt", "noise.bin", "empty"}) {
      const Member* m = walk.Find(name);
      ASSERT_NE(m, nullptr) << name;
      EXPECT_FALSE(m->entry.IsFolder()) << name;
      EXPECT_TRUE(m->data == ReadWholeFile(dir / name)) << name;
  }
    for (const char* name : {"nums.txt", "d/nums.txt"}) {
      EXPECT_EQ(walk.Find(name)->entry.method, c.file_method) << name;
    }
    // zip keeps the exact second in its "UT" field.
    EXPECT_EQ(walk.Find("nums.txt")->entry.exact_time_step, 1000000000u);
    EXPECT_EQ(walk.Find("nums.txt")->entry.BestModificationTime(), (ZipTimestamp{1700000001, 0}));
  }
}

TEST(ZipReaderTest, NamesWithoutTheUtf8FlagAreBytesFromUnixAndCodePage437FromDos) {
  ScratchDir dir;
  // Info-ZIP on Linux stores a name byte for byte and says the archive was
  // made on Unix: the name comes back as those bytes, whatever they are.
  const std::string raw_name = "caf\x82 \xe9.txt";
  // The file name's high bytes are written to disk unchanged and must come back without any
  // conversion.
  WriteWholeFile(dir / raw_name, "raw");
  ToolResult zip = RunTool({"zip", "-q", "raw.zip", raw_name}, dir, dir.path());
  ASSERT_EQ(zip.exit_code, 0) << zip.output;
  Walk raw = WalkArchive(dir / "raw.zip", FolderFunctions());
  ASSERT_EQ(raw.FirstError(), kZipOk);
  ASSERT_EQ(raw.members.size(), 1u);
  EXPECT_EQ(raw.members[0].entry.name, raw_name);
  EXPECT_EQ(raw.members[0].data, "raw");

  // Python stores code page 437 names without the flag and others in UTF-8
  // with it; an archive made on MS-DOS has its flagless names decoded from
  // code page 437, and an Info-ZIP Unicode path field is used while its CRC
  // matches.
  ToolResult python = RunPython(R"(
import struct, sys, zipfile, zlib
class Cp437Info(zipfile.ZipInfo):
    def __init__(self, *args):
        super().__init__(*args)
        self.create_system = 0
    def _encodeFilenameFlags(self):
        return self.filename.encode('cp437'), self.flag_bits
def unicode_path(stored, name):
    u = name.encode('utf-8')
    return struct.pack('<HHBI', 0x7075, 5 + len(u), 1, zlib.crc32(stored)) + u
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('café Ω.txt', (2020, 1, 2, 3, 4, 6)), 'utf8 flag')
    z.writestr(Cp437Info('née.txt', (2021, 12, 31, 23, 59, 58)), 'cp437', zipfile.ZIP_DEFLATED)
    i = Cp437Info('é1.txt'); i.extra = unicode_path('é1.txt'.encode('cp437'), 'ünïcode.txt')
    z.writestr(i, 'u')
    i = Cp437Info('é2.txt'); i.extra = unicode_path(b'stale', 'stale.txt')
    z.writestr(i, 's')
    z.comment = b'py'
)",
                                {dir / "py.zip"}, dir);
  // The script writes four members. The first has a UTF-8 name, which zipfile flags. The others
  // are written as made on MS-DOS, with code page 437 names and no flag. Of those, the third has a
  // Unicode path field whose CRC matches its stored name. The fourth has a field whose CRC is of
  // b'stale', so that field must be ignored.
  ASSERT_EQ(python.exit_code, 0) << python.output;
  Walk walk = WalkArchive(dir / "py.zip", FolderFunctions());
  ASSERT_EQ(walk.FirstError(), kZipOk);
  ASSERT_EQ(walk.members.size(), 4u);
  EXPECT_EQ(walk.comment, "py");
  EXPECT_EQ(walk.members[0].entry.name, "café Ω.txt");
  EXPECT_EQ(walk.members[0].data, "utf8 flag");
  EXPECT_EQ(walk.members[0].entry.time.year, 2020);
  // The month counts from 0, so January is 0 and December (below) is 11. The second is kept as
  // written: 6 and 58 are even, so the two-second DOS time holds them exactly.
  EXPECT_EQ(walk.members[0].entry.time.month, 0);
  EXPECT_EQ(walk.members[0].entry.time.second, 6);
  EXPECT_EQ(walk.members[1].entry.name, "née.txt");
  // This member has no 0x0800 flag, yet its name comes back in UTF-8, decoded from code page 437.
  EXPECT_EQ(walk.members[1].entry.flags & 0x0800, 0);
  EXPECT_EQ(walk.members[1].entry.method, 8);
  EXPECT_EQ(walk.members[1].data, "cp437");
  EXPECT_EQ(walk.members[1].entry.time.month, 11);
  EXPECT_EQ(walk.members[2].entry.name, "ünïcode.txt");
  // The path field's CRC does not match, so the stored name is decoded instead of using the field.
  EXPECT_EQ(walk.members[3].entry.name, "é2.txt");

  // The conversion table is also checked directly on six high bytes.
  EXPECT_EQ(Cp437ToUtf8("\x80\x9b\xb0\xe0\xfe\xff"), "Ç¢░α■\u00a0");
}

// The NTFS time wins over "UT"; a field without a usable time, or one that
// runs past its end, gives none.
TEST(ZipReaderTest, ExactTimesComeFromNtfsElseFromUt) {
  ScratchDir dir;
  ToolResult python = RunPython(R"(
import struct, sys, zipfile
EPOCH = 116444736000000000
def ut(flags, seconds): return struct.pack('<HHBi', 0x5455, 5, flags, seconds)
def ntfs(ticks, tag=1): return struct.pack('<HHIHHQQQ', 0x000a, 32, 0, tag, 24, ticks, 0, 0)
cases = [
    ut(1, 1700000001) + ntfs(EPOCH + 17000000011234567),
    ntfs(0) + ut(1, 1700000001),
    ut(1, -100),
    ut(0, 1700000001),
    struct.pack('<HHIHH', 0x000a, 8, 0, 1, 24) + ut(1, 5),
    struct.pack('<HHIHHI', 0x000a, 40, 0, 2, 4, 7) + struct.pack('<HHQQQ', 1, 24, EPOCH + 20, 0, 0),
    ntfs(EPOCH + 1, tag=2),
    ntfs(1 << 63),
]
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for n, extra in enumerate(cases):
        i = zipfile.ZipInfo('m%d' % n, (2020, 1, 2, 3, 4, 6))
        i.extra = extra
        z.writestr(i, 'x')
)",
                                {dir / "times.zip"}, dir);
  ASSERT_EQ(python.exit_code, 0) << python.output;
  struct Expect {
    uint32_t step;
    ZipTimestamp time;
  };
  // One entry per case, in order. Case 0: 17000000011234567 ticks past EPOCH is 1700000001.1234567
  // s, with step 100. Case 1: NTFS with zero ticks is unusable, so UT is used. Case 2: a negative
  // UT time is kept. Case 3: UT with flags 0 gives none. Case 4: an NTFS attribute longer than its
  // field falls back to UT. Case 5: 20 ticks, or 2000 ns, found after a tag-2 attribute. Case 6:
  // tag 2 only gives none. Case 7: 2^63 ticks gives none.
  const std::vector<Expect> expected = {
      {100, {1700000001, 123456700}},
      {1000000000, {1700000001, 0}},
      {1000000000, {-100, 0}},
      {0, {}},
      {1000000000, {5, 0}},  // the NTFS attribute is longer than its field
      {100, {0, 2000}},         // after an attribute of another tag
      {0, {}},
      {0, {}},
  };
  Walk walk = WalkArchive(dir / "times.zip", FolderFunctions());
  ASSERT_EQ(walk.FirstError(), kZipOk);
  ASSERT_EQ(walk.members.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ZipMemberEntry& e = walk.members[i].entry;
    EXPECT_EQ(e.exact_time_step, expected[i].step) << e.name;
    // A step of 0 means no exact time, so the time of those entries is not compared.
    if (expected[i].step != 0) EXPECT_EQ(e.exact_time, expected[i].time) << e.name;
  }
}

TEST(ZipReaderTest, ReadsAVolumeSetMadeByZipSwitchingVolumesInsideMembers) {
  ScratchDir dir;
  const std::string noise = NoiseBytes(200000, 9);
  WriteWholeFile(dir / "noise.bin", noise);
  WriteWholeFile(dir / "small.txt", "small");
  // -s 64k splits the set into 64 KiB volumes. 200000 noise bytes cross several of them, and
  // set.z03 must exist.
  ToolResult zip = RunTool({"zip", "-q", "-s", "64k", "set.zip", "noise.bin", "small.txt"}, dir, dir.path());
  ASSERT_EQ(zip.exit_code, 0) << zip.output;
  ASSERT_TRUE(std::filesystem::exists(dir / "set.z03"));
  Walk walk = WalkArchive(dir / "set.zip", FolderFunctions());
  ASSERT_EQ(walk.FirstError(), kZipOk);
  ASSERT_EQ(walk.members.size(), 2u);
  EXPECT_TRUE(walk.members[0].data == noise);
  EXPECT_EQ(walk.members[1].data, "small");

  // A missing volume is an error value.
  std::filesystem::remove(dir / "set.z02");
  // Without set.z02 the walk must end in kZipIoError rather than a bad-archive value.
  Walk broken = WalkArchive(dir / "set.zip", FolderFunctions());
  EXPECT_EQ(broken.FirstError(), kZipIoError);
}

// Members named in ways that would escape a restore folder are refused, but
// still listed so that the caller can log them.
TEST(ZipReaderTest, RefusesUnsafeMemberNames) {
  ScratchDir dir;
  ToolResult python = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name in sys.argv[2:]:
        z.writestr(zipfile.ZipInfo(name), 'x')
)",
                                {dir / "names.zip", "../evil", "/abs", "a/../../b", "./x", "a//b",
                                 "a/./b", "ok/name", "dir/", "okZ/../../x"},
                                dir);
  ASSERT_EQ(python.exit_code, 0) << python.output;
  // A NUL inside a stored name ends the name.
  std::string bytes = ReadWholeFile(dir / "names.zip");
  // Index 2 of "okZ/" is the Z. Each replacement removes one match, so the loop NULs it in every
  // copy of the name, local and central. The stored name then reads "ok", and the "/../../x" after
  // the NUL is never seen.
  for (size_t at; (at = bytes.find("okZ/")) != std::string::npos;) bytes[at + 2] = '\0';
  Walk walk = WalkBytes(bytes);
  struct Expect {
    const char* name;
    int result;
  };
  const std::vector<Expect> expected = {
      {"../evil", kZipUnsafeName}, {"/abs", kZipUnsafeName}, {"a/../../b", kZipUnsafeName},
      {"./x", kZipUnsafeName},     {"a//b", kZipUnsafeName}, {"a/./b", kZipUnsafeName},
      {"ok/name", kZipOk},         {"dir/", kZipOk},         {"ok", kZipOk},
  };
  ASSERT_EQ(walk.members.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(walk.members[i].entry.name, expected[i].name);
    // An unsafe name is still returned in the entry, while both GetMemberInfo and OpenMember give
    // kZipUnsafeName.
    EXPECT_EQ(walk.members[i].info, expected[i].result) << expected[i].name;
    EXPECT_EQ(walk.members[i].open, expected[i].result) << expected[i].name;
  }
}

// Builds a sequential archive in memory with three members: the folder Docs, the deflated
// Docs/a.txt and the deflated noise b.bin. Level -1 is the default.
std::string WriterArchive(int level = -1) {
  ZipMemoryFiles files;
  std::unique_ptr<ZipWriter> zip;
  const ZipLocalTime t = {2014, 2, 3, 14, 5, 9};
  const ZipTimestamp exact = {1393855509, 250000000};
  const ZipMemberTimes times = {exact, exact, exact};
  EXPECT_EQ(ZipWriter::Create("w.zip", files.Functions(), true, &zip), kZipOk);
  zip->AddFolder("Docs", t, 0x10, times);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "some text " + std::to_string(i) + "\n";
  zip->OpenMember("Docs/a.txt", t, 0x20, kZipDeflated, level, times);
  zip->WriteMember(text.data(), text.size());
  zip->CloseMember();
  zip->OpenMember("b.bin", t, 0x20, kZipDeflated, level, times);
  const std::string noise = NoiseBytes(5000, 4);
  zip->WriteMember(noise.data(), noise.size());
  zip->CloseMember();
  EXPECT_EQ(zip->Close("comment"), kZipOk);
  return *files.Find("w.zip");
}

// Offsets of the records of WriterArchive's output.
struct Layout {
  // end is where the classic end record starts. directory is the start offset that record gives
  // for the central directory.
  size_t end;
  size_t directory;
  std::vector<size_t> central;  // one per member
  std::vector<size_t> local;
};

// Reads a little-endian 16-bit field. Put16 and Put32 write the same order.
uint32_t Get16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | (Get16(s, at + 2) << 16); }
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

// rfind takes the last end signature. Each central header is 46 fixed bytes plus the name, extra
// and comment lengths stored at +28, +30 and +32. Its local header offset is at +42. The walk
// stops when it reaches the end record.
Layout LayoutOf(const std::string& a) {
  Layout l;
  l.end = a.rfind(std::string("PK\x05\x06", 4));
  l.directory = Get32(a, l.end + 16);
  for (size_t at = l.directory; at < l.end; at += 46 + Get16(a, at + 28) + Get16(a, at + 30) + Get16(a, at + 32)) {
    l.central.push_back(at);
    l.local.push_back(Get32(a, at + 42));
  }
  return l;
}

TEST(ZipReaderTest, DamagedArchivesGiveErrorValues) {
  const std::string good = WriterArchive();
  const Layout l = LayoutOf(good);
  ASSERT_EQ(l.central.size(), 3u);
  ASSERT_EQ(WalkBytes(good).FirstError(), kZipOk);
  // Member 0 is the folder Docs and member 2 is b.bin.
  const size_t file = 1;  // Docs/a.txt
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    int result;
  };
  // End record fields patched below: +10 entry count, +12 directory size, +16 directory offset,
  // +20 comment length, +4 and +6 disk numbers. Central fields: +8 flags, +10 method, +16 CRC, +20
  // and +24 sizes, +28 and +30 lengths, +34 start disk, +42 local offset. The local method is at
  // +8.
  const std::vector<Case> cases = {
      {"no end record", [&](std::string& a) { a[l.end] = 'X'; }, kZipBadArchive},
      {"empty file", [](std::string& a) { a.clear(); }, kZipBadArchive},
      {"directory offset past the end", [&](std::string& a) { Put32(a, l.end + 16, 0xFFFFFF00); }, kZipBadArchive},
      {"directory size past the end", [&](std::string& a) { Put32(a, l.end + 12, 0x7FFFFFFF); }, kZipBadArchive},
      {"directory offset lies", [&](std::string& a) { Put32(a, l.end + 16, l.directory - 7); }, kZipBadArchive},
      {"huge comment length", [&](std::string& a) { Put16(a, l.end + 20, 0xFFFF); }, kZipBadArchive},
      {"more entries than records", [&](std::string& a) { Put16(a, l.end + 10, 9); }, kZipBadArchive},
      {"central signature", [&](std::string& a) { a[l.central[file]] = 'X'; }, kZipBadArchive},
      {"name length past the directory", [&](std::string& a) { Put16(a, l.central[file] + 28, 0xFFFF); }, kZipBadArchive},
      {"extra length past the directory", [&](std::string& a) { Put16(a, l.central[2] + 30, 0x100); }, kZipBadArchive},
      {"local header offset past the end", [&](std::string& a) { Put32(a, l.central[file] + 42, 0xFFFFFFF0); }, kZipBadArchive},
      {"local header offset lies", [&](std::string& a) { Put32(a, l.central[file] + 42, l.local[file] + 3); }, kZipBadArchive},
      {"local signature", [&](std::string& a) { a[l.local[file]] = 'X'; }, kZipBadArchive},
      {"local method differs", [&](std::string& a) { Put16(a, l.local[file] + 8, 0); }, kZipBadArchive},
      {"unknown method", [&](std::string& a) {
         Put16(a, l.local[file] + 8, 99);
         // Both copies of the method are patched so that they agree. The failure then comes from
         // the unknown method (kZipBadParameter), not from the headers differing.
         Put16(a, l.central[file] + 10, 99);
       }, kZipBadParameter},
      {"encrypted", [&](std::string& a) { Put16(a, l.central[file] + 8, 0x0809); }, kZipBadParameter},
      {"disk beyond the last", [&](std::string& a) { Put16(a, l.central[file] + 34, 3); }, kZipBadArchive},
      {"earlier volume missing", [&](std::string& a) {
         Put16(a, l.end + 4, 1);
         Put16(a, l.end + 6, 1);
       }, kZipIoError},
      {"compressed size too small", [&](std::string& a) { Put32(a, l.central[file] + 20, 10); }, kZipBadArchive},
      {"compressed size past the end", [&](std::string& a) { Put32(a, l.central[file] + 20, 0xFFFFFFF0); }, kZipBadArchive},
      {"uncompressed size too small", [&](std::string& a) { Put32(a, l.central[file] + 24, 100); }, kZipBadArchive},
      {"uncompressed size too large", [&](std::string& a) { Put32(a, l.central[file] + 24, 0x7FFFFFFF); }, kZipBadArchive},
      {"wrong CRC", [&](std::string& a) { Put32(a, l.central[file] + 16, 0x12345678); }, kZipCrcMismatch},
      {"stored sizes differ", [&](std::string& a) {
         Put16(a, l.local[0] + 8, 0);
         // On member 0, the folder: stored, with an uncompressed size of 5 that differs from its
         // compressed size.
         Put32(a, l.central[0] + 24, 5);
       }, kZipBadArchive},
      {"corrupt deflate data", [&](std::string& a) {
         // Data starts after the 30 fixed bytes of the local header plus its name and extra
         // lengths. Eight 0xFF bytes there make an invalid deflate stream, and zlib's Z_DATA_ERROR
         // comes back unchanged.
         size_t data = l.local[file] + 30 + Get16(a, l.local[file] + 26) + Get16(a, l.local[file] + 28);
         for (size_t i = 0; i < 8; ++i) a[data + i] = static_cast<char>(0xFF);
       }, Z_DATA_ERROR},
  };
  for (const Case& c : cases) {
    std::string damaged = good;
    c.damage(damaged);
    EXPECT_EQ(WalkBytes(damaged).FirstError(), c.result) << c.what;
  }
}

TEST(ZipReaderTest, EveryTruncationGivesAnErrorValue) {
  const std::string good = WriterArchive();
  for (size_t size = 0; size < good.size(); ++size) {
    // Every prefix, from 0 bytes up to one byte short of the whole archive, must fail somewhere in
    // the walk.
    EXPECT_NE(WalkBytes(good.substr(0, size)).FirstError(), kZipOk) << size;
  }
  // Bytes before the archive (a self-extractor stub) are allowed for.
  Walk prefixed = WalkBytes("stub bytes" + good);
  EXPECT_EQ(prefixed.FirstError(), kZipOk);
  EXPECT_EQ(prefixed.members.size(), 3u);
}

TEST(ZipReaderTest, AlteredStoredDataFailsAtCloseMember) {
  ScratchDir dir;
  WriteWholeFile(dir / "s.txt", "stored member text");
  ToolResult zip = RunTool({"zip", "-q", "-0", "s.zip", "s.txt"}, dir, dir.path());
  ASSERT_EQ(zip.exit_code, 0) << zip.output;
  std::string bytes = ReadWholeFile(dir / "s.zip");
  // With -0 the text is stored raw, so flipping its first letter changes member data only. Reading
  // succeeds, and the CRC check fails only at CloseMember.
  bytes[bytes.find("stored member text")] = 'S';
  Walk walk = WalkBytes(bytes);
  ASSERT_EQ(walk.members.size(), 1u);
  EXPECT_EQ(walk.members[0].read, kZipOk);
  EXPECT_EQ(walk.members[0].data, "Stored member text");
  EXPECT_EQ(walk.members[0].close, kZipCrcMismatch);
}

TEST(ZipReaderTest, MisuseGivesErrorValues) {
  ZipMemoryFiles files;
  files.Put("a.zip", WriterArchive());
  std::unique_ptr<ZipReader> reader;
  ASSERT_EQ(ZipReader::Open("missing.zip", files.Functions(), &reader), kZipIoError);
  ASSERT_EQ(ZipReader::Open("a.zip", files.Functions(), &reader), kZipOk);
  char buffer[16];
  EXPECT_EQ(reader->ReadMember(buffer, sizeof(buffer)), kZipBadParameter);
  EXPECT_EQ(reader->CloseMember(), kZipBadParameter);
  // Before GoToFirstMember, reading, closing and opening a member are all refused.
  EXPECT_EQ(reader->OpenMember(), kZipBadParameter);  // not positioned yet
  ASSERT_EQ(reader->GoToFirstMember(), kZipOk);
  EXPECT_EQ(reader->GoToNextMember(), kZipOk);
  EXPECT_EQ(reader->GoToNextMember(), kZipOk);
  EXPECT_EQ(reader->GoToNextMember(), kZipEndOfList);
  // Past the last member, GoToNextMember keeps returning kZipEndOfList, and GetMemberInfo has no
  // member to describe.
  EXPECT_EQ(reader->GoToNextMember(), kZipEndOfList);
  ZipMemberEntry entry;
  EXPECT_EQ(reader->GetMemberInfo(&entry), kZipBadParameter);
  // Interleaved listing and reading: the member keeps its place.
  ASSERT_EQ(reader->GoToFirstMember(), kZipOk);
  ASSERT_EQ(reader->GoToNextMember(), kZipOk);
  ASSERT_EQ(reader->OpenMember(), kZipOk);
  EXPECT_EQ(reader->ReadMember(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "some ");
  // Taking member info while a member is open must not move the read position. The next read
  // continues with "text".
  ASSERT_EQ(reader->GetMemberInfo(&entry), kZipOk);
  EXPECT_EQ(entry.name, "Docs/a.txt");
  EXPECT_EQ(reader->ReadMember(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "text");
  reader.reset();
  // Destroying the reader must close every stream it opened through the in-memory functions.
  EXPECT_EQ(files.OpenStreams(), 0);
}

// The fuzz target's seed of a volume set: a member spans three volumes.
TEST(ZipReaderTest, ReadsTheSeedVolumeSetOfTheFuzzTarget) {
  const std::string seed = ReadWholeFile(std::string(STOWLINE_SOURCE_DIR) + "/fuzz/corpus/zip_reader/writer_volumes.bin");
  ASSERT_FALSE(seed.empty());
  ZipMemoryFiles files;
  // PutVolumeSet splits the seed into volume files; a.z02 must be among them.
  files.PutVolumeSet(seed);
  ASSERT_NE(files.Find("a.z02"), nullptr);
  Walk walk = WalkArchive("a.zip", files.Functions());
  ASSERT_EQ(walk.FirstError(), kZipOk);
  ASSERT_EQ(walk.members.size(), 3u);
  EXPECT_EQ(walk.comment, "volumes");
  EXPECT_EQ(walk.members[1].entry.name, "f/x.txt");
  EXPECT_EQ(walk.members[1].data.size(), 5000u);
  EXPECT_EQ(walk.members[1].entry.disk_start, 0u);
  // disk_start of 2 shows the last member starts on the third volume.
  EXPECT_EQ(walk.members[2].entry.disk_start, 2u);
  EXPECT_EQ(walk.members[2].data, "yes");
}

// Inputs that once broke the reader (found by fuzz/zip_reader_fuzz.cpp) and
// hand-made hostile archives are replayed the way the fuzz target walks them.
TEST(ZipReaderTest, FuzzRegressionsGiveErrorValues) {
  const std::filesystem::path folder = std::filesystem::path(STOWLINE_SOURCE_DIR) / "fuzz/regressions/zip_reader";
  // The test is skipped when the regression folder does not exist.
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no regression inputs";
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    const std::string bytes = ReadWholeFile(item.path().string());
    ZipMemoryFiles files;
    files.PutVolumeSet(bytes);
    Walk walk = WalkArchive("a.zip", files.Functions());
    // Hand-made hostile archives must be reported; found crashers need only
    // to come back (the sanitizers watch the walk).
    if (item.path().filename().string().rfind("hostile_", 0) == 0) {
      EXPECT_NE(walk.FirstError(), kZipOk) << item.path();
    }
  }
}

}  // namespace
}  // namespace stowline
