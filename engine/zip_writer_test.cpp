/*
 * Tests the ZIP writer by building archives either in memory through ZipMemoryFiles or at real
 * paths through the folder file functions, then checking them byte by byte against the record
 * layout, reading them back with ZipReader, and handing them to unzip, zipinfo, Python's zipfile,
 * 7z, bsdtar and zip. Most tests follow one order: ZipWriter::Create, members added with
 * OpenMember, WriteMember and CloseMember or with AddFolder, then Close with the archive comment,
 * and only then are the bytes inspected. Members use the fixed local time kMarch3 so the MS-DOS
 * time fields can be compared with constants. Split archives add CloseVolume, a rename of the full
 * volume to its .zNN name and OpenNextVolume between blocks, under a test-only volume threshold
 * that SplitArchive resets when destroyed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

// Months count from 0, so 2 is March; the second is odd because MS-DOS time keeps seconds in
// two-second steps, and every reader below sees 14:05:08.
const ZipLocalTime kMarch3 = {2014, 2, 3, 14, 5, 9};  // 2014-03-03 14:05:09
// The MS-DOS value, date in the high word and time in the low word, that DosTimeFromLocalTime
// gives for kMarch3, as the DosTimeFromLocalTime test checks.
constexpr uint32_t kMarch3Dos = 0x446370A4;

// Reads a little-endian 16-bit field at byte offset at, the byte order of every ZIP record; the
// caller must make sure both bytes exist.
uint32_t Get16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
// Two little-endian halves, the low half first.
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | (Get16(s, at + 2) << 16); }

// zlib CRC-32 of the whole string from a start value of 0, the value ZIP stores in headers and
// descriptors.
uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                     static_cast<uInt>(data.size())));
}

// Folder-backed I/O, so archives land at real paths where ReadWholeFile and the external tools
// open them.
ZipFileFunctions FolderFunctions() {
  ZipFileFunctions io;
  FillFolderFileFunctions(io);
  return io;
}

// level is passed to OpenMember as it stands, -1 through 9; attributes are Windows attribute bits,
// where 0x10 marks a folder and 0x01 read-only.
struct FileSpec {
  std::string name;
  std::string data;
  int level;
  uint32_t attributes;
};

// Writes a whole member in one WriteMember call with deflate and kMarch3, returning the first
// result that is not kZipOk; after a failure CloseMember is not reached.
int WriteFile(ZipWriter& zip, const FileSpec& f) {
  int r = zip.OpenMember(f.name, kMarch3, f.attributes, kZipDeflated, f.level);
  if (r != kZipOk) return r;
  r = zip.WriteMember(f.data.data(), f.data.size());
  if (r != kZipOk) return r;
  return zip.CloseMember();
}

// The text with every run of spaces cut to one, for comparing aligned columns.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only space characters collapse; tabs and newlines pass through, so zipinfo's lines stay
    // apart.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

// Python's listing of an archive: one line per member, after reading each
// member in full (zipfile checks every CRC-32 while reading).
const char kPythonListing[] = R"(
import sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        data = z.read(i)
        print('%s|%#06x|%d|%s|%#x|%d|%d|%08x|%d' % (i.filename, i.flag_bits, i.compress_type,
              i.date_time, i.external_attr, i.internal_attr, i.create_system,
              zlib.crc32(data), len(data)))
    print('comment=%r' % z.comment)
    print('bad=%r' % z.testzip())
)";

// Members are made on a Unix host: the Windows attributes in the low word,
// the Unix type and permissions they imply in the high word.
uint32_t External(uint32_t attributes) {
  // The folder bit is tested first, so a read-only folder still maps to 040755. Example: 0x21 has
  // 0x01 but not 0x10, giving 0100444 and the external value (0100444 << 16) | 0x21.
  uint32_t mode = (attributes & 0x10) ? 0040755 : (attributes & 0x01) ? 0100444 : 0100644;
  return (mode << 16) | attributes;
}

// One expected line of kPythonListing, field for field: flags, method, the MS-DOS time as zipfile
// decodes it with the second rounded down to 8, External's attributes, the internal attribute,
// create_system 3 for Unix, CRC and length.
std::string PythonLine(const std::string& name, uint32_t flags, int method, uint32_t attributes,
                       int internal, const std::string& data) {
  char line[1024];
  std::snprintf(line, sizeof(line), "%s|%#06x|%d|(2014, 3, 3, 14, 5, 8)|%#x|%d|3|%08x|%zu\n",
                name.c_str(), flags, method, External(attributes), internal, Crc(data),
                data.size());
  return line;
}

TEST(ZipWriterTest, ArchiveIsReadByUnzipZipinfoAndPython) {
  ScratchDir dir;
  const std::string path = dir / "backup.zip";
  // 31 bytes, matching the zipinfo fragment below; each backslash is doubled once for C++ and
  // again in Python's repr in the expected output.
  const std::string comment = "1057=1\n1035=My files \\YYYY-\\MM\n";
  std::string text;
  // Some 40 KB of repetitive text, so deflate has something to compress.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of some text\n";
  // Levels -1, 9, 1, 2 and 0 give the sub-types zipinfo must list; b.bin is 300000 NoiseBytes
  // marked read-only, and the third name is non-ASCII UTF-8.
  const std::vector<FileSpec> files = {
      {"Docs/a.txt", text, -1, 0x20},
      {"Docs/b.bin", NoiseBytes(300000, 1), 9, 0x21},
      {"Grüße/файл.txt", "x", 1, 0x20},
      {"empty.txt", "", 2, 0x20},
      {"stored level 0.txt", text, 0, 0x20},
  };
  {
    std::unique_ptr<ZipWriter> zip;
    // true selects sequential mode, where CRC and sizes go into a data descriptor after each
    // member's data, hence flag bit 0x08 in every expected line.
    ASSERT_EQ(ZipWriter::Create(path, FolderFunctions(), true, &zip), kZipOk);
    // AddFolder appends the slash: the listing expects "Docs/", an entry with method 0 and no
    // data.
    ASSERT_EQ(zip->AddFolder("Docs", kMarch3, 0x10), kZipOk);
    for (const FileSpec& f : files) ASSERT_EQ(WriteFile(*zip, f), kZipOk) << f.name;
    // The writer is closed and goes out of scope before any tool opens the path.
    ASSERT_EQ(zip->Close(comment), kZipOk);
  }

  ToolResult unzip = RunTool({"unzip", "-t", path}, dir);
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
  EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;

  ToolResult python = RunPython(kPythonListing, {path}, dir);
  ASSERT_EQ(python.exit_code, 0) << python.output;
  // 0x0800 is the UTF-8 name flag and 0x0008 the descriptor flag; bits 1 and 2 carry the level, so
  // level 9 adds 2, level 1 adds 6 and level 2 adds 4. Internal attribute 1 marks members zlib
  // classed as text.
  std::string expected = PythonLine("Docs/", 0x0808, 0, 0x10, 0, "");
  expected += PythonLine("Docs/a.txt", 0x0808, 8, 0x20, 1, files[0].data);
  expected += PythonLine("Docs/b.bin", 0x080A, 8, 0x21, 0, files[1].data);
  expected += PythonLine("Grüße/файл.txt", 0x080E, 8, 0x20, 1, files[2].data);
  expected += PythonLine("empty.txt", 0x080C, 8, 0x20, 0, "");
  // Level 0 still uses method 8, deflate; the only entry with method 0 is the folder, which is
  // what zipinfo lists as stored.
  expected += PythonLine("stored level 0.txt", 0x0808, 8, 0x20, 0, text);
  expected += "comment=b'1057=1\\n1035=My files \\\\YYYY-\\\\MM\\n'\nbad=None\n";
  EXPECT_EQ(python.output, expected);

  ToolResult info = RunTool({"zipinfo", "-v", path}, dir);
  EXPECT_EQ(info.exit_code, 0) << info.output;
  // Each fragment is matched after squeezing spaces, since zipinfo pads its columns to varying
  // widths.
  for (const char* fragment : {
           "The zipfile comment is 31 bytes long",
           "file system or operating system of origin:      Unix",
           "compression method:                              deflated",
           "compression sub-type (deflation):               maximum",
           "compression sub-type (deflation):               superfast",
           "compression sub-type (deflation):               fast",
           "compression method:                              none (stored)",
           "extended local header:                          yes",
           "file last modified on (DOS date/time):          2014 Mar 3 14:05:08",
       }) {
    EXPECT_NE(Squeezed(info.output).find(Squeezed(fragment)), std::string::npos)
        << fragment << "\n" << info.output;
  }
}

TEST(ZipWriterTest, EmptyArchiveIsEndRecordAndComment) {
  ZipMemoryFiles files;
  std::unique_ptr<ZipWriter> zip;
  ASSERT_EQ(ZipWriter::Create("e.zip", files.Functions(), true, &zip), kZipOk);
  ASSERT_EQ(zip->Close("hi"), kZipOk);
  // An empty archive is only the 22-byte end record: its signature, sixteen zero bytes for disk
  // numbers, entry counts, directory size and offset, then comment length 2 and the comment.
  std::string expected("PK\x05\x06", 4);
  expected += std::string(16, '\0');
  expected += std::string("\x02\x00hi", 4);
  EXPECT_EQ(*files.Find("e.zip"), expected);
  // Close must release every stream it opened on the memory files.
  EXPECT_EQ(files.OpenStreams(), 0);
}

// The exact bytes of a one-member archive on a sequential target.
TEST(ZipWriterTest, RecordsHaveTheDocumentedLayout) {
  ZipMemoryFiles files;
  std::unique_ptr<ZipWriter> zip;
  ASSERT_EQ(ZipWriter::Create("a.zip", files.Functions(), true, &zip), kZipOk);
  ASSERT_EQ(WriteFile(*zip, {"Docs/a.txt", "abcabcabc", 9, 0x21}), kZipOk);
  ASSERT_EQ(zip->Close("c"), kZipOk);
  const std::string a = *files.Find("a.zip");
  const std::string name = "Docs/a.txt";

  // The 30-byte fixed local header plus the name must be present before its fields are read.
  ASSERT_GE(a.size(), 30u + name.size());
  EXPECT_EQ(Get32(a, 0), 0x04034b50u);
  // Version needed 20; flags 0x080A are UTF-8, descriptor and the level 9 bits; method 8 is
  // deflate.
  EXPECT_EQ(Get16(a, 4), 20u);
  EXPECT_EQ(Get16(a, 6), 0x080Au);
  EXPECT_EQ(Get16(a, 8), 8u);
  EXPECT_EQ(Get32(a, 10), kMarch3Dos);
  // CRC and both sizes are zero in the local header: in sequential mode they are known only after
  // the data and go into the descriptor.
  EXPECT_EQ(Get32(a, 14), 0u);
  EXPECT_EQ(Get32(a, 18), 0u);
  EXPECT_EQ(Get32(a, 22), 0u);
  EXPECT_EQ(Get16(a, 26), name.size());
  EXPECT_EQ(Get16(a, 28), 0u);
  EXPECT_EQ(a.substr(30, name.size()), name);

  // End record, then the central record it points at, then the descriptor
  // just before the central directory.
  const size_t end = a.size() - 22 - 1;
  // The end record is the 22 bytes before the one-byte comment "c"; it names disk 0 for itself and
  // the directory, one entry on this disk and in all, the directory's size and offset, and comment
  // length 1.
  EXPECT_EQ(Get32(a, end), 0x06054b50u);
  EXPECT_EQ(Get16(a, end + 4), 0u);
  EXPECT_EQ(Get16(a, end + 6), 0u);
  EXPECT_EQ(Get16(a, end + 8), 1u);
  EXPECT_EQ(Get16(a, end + 10), 1u);
  const uint32_t cd_size = Get32(a, end + 12);
  const uint32_t cd = Get32(a, end + 16);
  EXPECT_EQ(Get16(a, end + 20), 1u);
  EXPECT_EQ(a.substr(end + 22), "c");
  // One central record of 46 fixed bytes plus the name, with no extra field or comment, ending
  // exactly where the end record starts.
  EXPECT_EQ(cd_size, 46u + name.size());
  EXPECT_EQ(cd + cd_size, end);

  const uint32_t crc = Crc("abcabcabc");
  // The compressed size is taken from the central record and later checked against the descriptor.
  const uint32_t compressed = Get32(a, cd + 20);
  EXPECT_EQ(Get32(a, cd), 0x02014b50u);
  EXPECT_EQ(Get16(a, cd + 4), 0x0314u);  // made by 2.0 on Unix
  EXPECT_EQ(Get16(a, cd + 6), 20u);
  EXPECT_EQ(Get16(a, cd + 8), 0x080Au);
  EXPECT_EQ(Get16(a, cd + 10), 8u);
  EXPECT_EQ(Get32(a, cd + 12), kMarch3Dos);
  EXPECT_EQ(Get32(a, cd + 16), crc);
  // Uncompressed size 9, the length of "abcabcabc".
  EXPECT_EQ(Get32(a, cd + 24), 9u);
  EXPECT_EQ(Get16(a, cd + 28), name.size());
  EXPECT_EQ(Get16(a, cd + 30), 0u);
  EXPECT_EQ(Get16(a, cd + 32), 0u);
  EXPECT_EQ(Get16(a, cd + 34), 0u);
  EXPECT_EQ(Get16(a, cd + 36), 1u);  // zlib saw text
  // External attributes as External builds them for a read-only file; the local header offset that
  // follows is 0 because this member comes first.
  EXPECT_EQ(Get32(a, cd + 38), External(0x21));
  EXPECT_EQ(Get32(a, cd + 42), 0u);
  EXPECT_EQ(a.substr(cd + 46, name.size()), name);

  // Local header, name, compressed data and a 12-byte descriptor fill everything before the
  // directory; 12 bytes means CRC and both sizes without the optional descriptor signature.
  EXPECT_EQ(30 + name.size() + compressed + 12, cd);
  const size_t descriptor = cd - 12;
  EXPECT_EQ(Get32(a, descriptor), crc);
  EXPECT_EQ(Get32(a, descriptor + 4), compressed);
  EXPECT_EQ(Get32(a, descriptor + 8), 9u);
}

// Exact times go into both headers: "UT" with the modification second,
// then NTFS with three times in 100-ns steps from 1601. A field that cannot
// express the modification time is left out.
TEST(ZipWriterTest, ExactTimesFollowTheNameInBothHeaders) {
  // The 1601-to-1970 span in 100-ns ticks, added to Unix time scaled by 10^7.
  constexpr uint64_t kTicksTo1970 = 116444736000000000ull;
  // Access and creation stay in range in every case; only the modification time decides which
  // fields appear.
  const ZipTimestamp access = {1700000100, 500000000}, creation = {1600000000, 99};
  struct Case {
    ZipTimestamp modification;
    bool ut;
    bool ntfs;
  };
  // The last case is one second before 1601-01-01, whose Unix time is -11644473600, so neither
  // field can hold it and the extra field is empty.
  for (const Case& c : std::vector<Case>{
           {{1700000001, 123456789}, true, true},
           {{-1, 0}, true, true},                     // 1969: UT holds it as signed
           {{INT32_MAX + 1ll, 0}, false, true},       // past 2038: too large for UT
           {{-11644473601ll, 0}, false, false},       // before 1601
       }) {
    SCOPED_TRACE(c.modification.seconds);
    ZipMemoryFiles files;
    std::unique_ptr<ZipWriter> zip;
    ASSERT_EQ(ZipWriter::Create("t.zip", files.Functions(), true, &zip), kZipOk);
    ASSERT_EQ(zip->OpenMember("f", kMarch3, 0x20, kZipDeflated, -1,
                              ZipMemberTimes{c.modification, access, creation}), kZipOk);
    ASSERT_EQ(zip->WriteMember("data", 4), kZipOk);
    ASSERT_EQ(zip->Close(""), kZipOk);
    const std::string a = *files.Find("t.zip");

    std::string extra;
    // Appends v little-endian in the given number of bytes, building the extra field the writer
    // should produce.
    auto put = [&extra](uint64_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) extra.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // For seconds -1 the product is negative; the cast to uint64_t wraps and adding kTicksTo1970
    // brings it back to 116444735990000000.
    auto ticks = [](const ZipTimestamp& t) {
      return static_cast<uint64_t>(t.seconds * 10000000 + t.nanoseconds / 100) + kTicksTo1970;
    };
    if (c.ut) {
      // UT block: tag 0x5455, data size 5, flag byte 1 for modification time only, then the second
      // as 32 bits, a negative second kept in two's complement.
      put(0x5455, 2), put(5, 2), put(1, 1);
      put(static_cast<uint32_t>(c.modification.seconds), 4);
    }
    if (c.ntfs) {
      // NTFS block: tag 0x000a, size 32, four reserved bytes, then attribute tag 1 of size 24
      // holding modification, access and creation ticks in that order.
      put(0x000a, 2), put(32, 2), put(0, 4), put(1, 2), put(24, 2);
      for (const ZipTimestamp& t : {c.modification, access, creation}) put(ticks(t), 8);
    }
    EXPECT_EQ(Get16(a, 10), kMarch3Dos & 0xFFFF);  // the MS-DOS time stays
    // The local extra length sits at offset 28, and the extra starts at 31, after the 30-byte
    // header and the one-byte name "f".
    EXPECT_EQ(Get16(a, 28), extra.size());
    EXPECT_EQ(a.substr(31, extra.size()), extra);
    // With an empty comment the end record is the last 22 bytes.
    const size_t end = a.size() - 22;
    const uint32_t cd = Get32(a, end + 16);
    // The central record repeats the same extra field, so the directory is 46 fixed bytes, the
    // name and the extra.
    EXPECT_EQ(Get32(a, end + 12), 46u + 1 + extra.size());
    EXPECT_EQ(Get16(a, cd + 30), extra.size());
    EXPECT_EQ(a.substr(cd + 47, extra.size()), extra);
    EXPECT_EQ(30 + 1 + extra.size() + Get32(a, cd + 20) + 12, cd);  // data, then descriptor

    std::unique_ptr<ZipReader> reader;
    ASSERT_EQ(ZipReader::Open("t.zip", files.Functions(), &reader), kZipOk);
    ASSERT_EQ(reader->GoToFirstMember(), kZipOk);
    ZipMemberEntry entry;
    ASSERT_EQ(reader->GetMemberInfo(&entry), kZipOk);
    // exact_time_step is the resolution the reader found: 100 ns with NTFS, one second from UT
    // alone, 0 when only the MS-DOS time exists.
    const uint32_t step = c.ntfs ? 100 : c.ut ? 1000000000 : 0;
    EXPECT_EQ(entry.exact_time_step, step);
    // BestModificationTime truncates to that step: in the first case 123456789 ns becomes
    // 123456700.
    if (step != 0) {
      EXPECT_EQ(entry.BestModificationTime(),
                (ZipTimestamp{c.modification.seconds, c.modification.nanoseconds / step * step}));
    }
    ASSERT_EQ(reader->OpenMember(), kZipOk);
    char buffer[8];
    // The buffer is larger than the member, so a correct read returns all 4 bytes in one call.
    EXPECT_EQ(reader->ReadMember(buffer, sizeof buffer), 4);
    EXPECT_EQ(reader->CloseMember(), kZipOk);
  }
}

// unzip restores the exact second from "UT", 7-Zip reads the NTFS times,
// Python reads the archive and finds both fields.
TEST(ZipWriterTest, ExactTimesReachUnzipPythonAnd7Zip) {
  ScratchDir dir;
  const std::string path = dir / "times.zip";
  // Folder and file carry different times so each restored modification time can be told apart.
  const ZipTimestamp folder_time = {1600000003, 0}, file_time = {1700000001, 123456789};
  {
    std::unique_ptr<ZipWriter> zip;
    ASSERT_EQ(ZipWriter::Create(path, FolderFunctions(), true, &zip), kZipOk);
    // ZipLocalTimeFromTime derives the MS-DOS time from the same second, so the DOS field and the
    // exact fields differ only in resolution.
    ASSERT_EQ(zip->AddFolder("d", ZipLocalTimeFromTime(folder_time.seconds), 0x10,
                             ZipMemberTimes{folder_time, folder_time, folder_time}), kZipOk);
    ASSERT_EQ(zip->OpenMember("d/f.txt", ZipLocalTimeFromTime(file_time.seconds), 0x20, kZipDeflated, -1,
                              ZipMemberTimes{file_time, {1700000100, 0}, {1600000000, 0}}), kZipOk);
    ASSERT_EQ(zip->WriteMember("exact\n", 6), kZipOk);
    ASSERT_EQ(zip->Close(""), kZipOk);
  }

  ToolResult unzip = RunTool({"unzip", "-q", path, "-d", dir / "unzip"}, dir);
  ASSERT_EQ(unzip.exit_code, 0) << unzip.output;
  EXPECT_EQ(ReadWholeFile(dir / "unzip/d/f.txt"), "exact\n");
  struct stat st;
  ASSERT_EQ(::stat((dir / "unzip/d/f.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, file_time.seconds);  // MS-DOS time alone gives ...000
  ASSERT_EQ(::stat((dir / "unzip/d").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, folder_time.seconds);

  // The script splits each extra field into tag and payload, unpacks UT as a flag byte and signed
  // second, and NTFS as reserved word, attribute tag, size and three ticks shifted to count from
  // 1970.
  ToolResult python = RunPython(R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print('bad=%r' % z.testzip())
    for i in z.infolist():
        fields, at = {}, 0
        while at + 4 <= len(i.extra):
            kind, size = struct.unpack_from('<HH', i.extra, at)
            fields[kind] = i.extra[at + 4:at + 4 + size]
            at += 4 + size
        ut = struct.unpack_from('<Bi', fields[0x5455])
        ntfs = struct.unpack_from('<IHHQQQ', fields[0x000a])
        print(i.filename, z.read(i), ut, ntfs[1:3], [t - 116444736000000000 for t in ntfs[3:]])
)",
                                {path}, dir);
  ASSERT_EQ(python.exit_code, 0) << python.output;
  // 17000000011234567 is 1700000001 seconds times 10^7 plus the 1234567 ticks left of 123456789
  // ns.
  EXPECT_EQ(python.output,
            "bad=None\n"
            "d/ b'' (1, 1600000003) (1, 24) [16000000030000000, 16000000030000000, 16000000030000000]\n"
            "d/f.txt b'exact\\n' (1, 1700000001) (1, 24) [17000000011234567, 17000001000000000, 16000000000000000]\n");

  ToolResult test = RunTool({"7z", "t", path}, dir);
  EXPECT_EQ(test.exit_code, 0) << test.output;
  EXPECT_NE(test.output.find("Everything is Ok"), std::string::npos) << test.output;
  // TZ=UTC makes 7z print the time in UTC, so the listed string is fixed: 1700000001 is 2023-11-14
  // 22:13:21 UTC, and the seven fraction digits are the 100-ns ticks.
  ToolResult list = RunTool({"env", "TZ=UTC", "7z", "l", "-slt", path}, dir);
  ASSERT_EQ(list.exit_code, 0) << list.output;
  EXPECT_NE(list.output.find("Path = d/f.txt\n"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("Modified = 2023-11-14 22:13:21.1234567"), std::string::npos) << list.output;
  ToolResult extract = RunTool({"7z", "x", "-o" + dir / "7z", path}, dir);
  ASSERT_EQ(extract.exit_code, 0) << extract.output;
  EXPECT_EQ(ReadWholeFile(dir / "7z/d/f.txt"), "exact\n");
  ASSERT_EQ(::stat((dir / "7z/d/f.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, file_time.seconds);
  // 7z restores from the NTFS field, whose 100-ns steps drop the last two nanosecond digits.
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
}

TEST(ZipWriterTest, LevelSetsFlagBitsAndMethodStaysDeflate) {
  struct Case {
    int level;
    uint16_t flags;
  };
  // Flag bits 1 and 2 by level: 8 and 9 give 2, 2 gives 4, 1 gives 6, the rest 0; the method stays
  // 8 even at level 0.
  for (const Case& c : std::vector<Case>{{-1, 0}, {0, 0}, {1, 6}, {2, 4}, {3, 0}, {6, 0}, {8, 2}, {9, 2}}) {
    ZipMemoryFiles files;
    std::unique_ptr<ZipWriter> zip;
    ASSERT_EQ(ZipWriter::Create("l.zip", files.Functions(), true, &zip), kZipOk);
    ASSERT_EQ(WriteFile(*zip, {"f", "data", c.level, 0x20}), kZipOk);
    ASSERT_EQ(zip->Close(""), kZipOk);
    const std::string a = *files.Find("l.zip");
    // 0x0808 is set in every case: the ASCII name "f" counts as UTF-8, and sequential mode writes
    // a descriptor.
    EXPECT_EQ(Get16(a, 6), 0x0808u | c.flags) << "level " << c.level;
    EXPECT_EQ(Get16(a, 8), 8u) << "level " << c.level;
  }
}

TEST(ZipWriterTest, DosTimeFromLocalTime) {
  struct Case {
    ZipLocalTime time;
    uint32_t dos;
  };
  // The last MS-DOS time: year 127 after 1980 is 2107, December 31, 23:59 and 29 two-second steps,
  // so 58 seconds.
  const uint32_t kLatest = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  // Times before 1980 or unreadable clamp to 1980-01-01 00:00:00, 0x00210000 with day 1 and month
  // 1 in the date word; times after 2107 clamp to kLatest. Input month 0 is stored as month 1.
  for (const Case& c : std::vector<Case>{
           {{2014, 2, 3, 14, 5, 9}, kMarch3Dos},
           {{1980, 0, 1, 0, 0, 0}, 0x00210000},
           {{1979, 11, 31, 23, 59, 59}, 0x00210000},  // before MS-DOS time: its first second
           {{0, 0, 0, 0, 0, 0}, 0x00210000},          // a time that could not be read
           {{2107, 11, 31, 23, 59, 59}, kLatest},
           {{2200, 0, 1, 0, 0, 0}, kLatest},
       }) {
    EXPECT_EQ(DosTimeFromLocalTime(c.time), c.dos) << c.time.year;
  }
  // Decoding gives the stored second, 8, the even second below 9.
  ZipLocalTime back = LocalTimeFromDosTime(kMarch3Dos);
  EXPECT_EQ(back.year, 2014);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 3);
  EXPECT_EQ(back.hour, 14);
  EXPECT_EQ(back.minute, 5);
  EXPECT_EQ(back.second, 8);
  // Local time round trip through time_t.
  int64_t t = TimeFromLocalTime(back);
  // Local time to time_t and back keeps every field, so the MS-DOS value is unchanged.
  ZipLocalTime again = ZipLocalTimeFromTime(t);
  EXPECT_EQ(DosTimeFromLocalTime(again), kMarch3Dos);
}

TEST(ZipWriterTest, NonSequentialTargetPatchesLocalHeaders) {
  ScratchDir dir;
  const std::string path = dir / "patched.zip";
  // 150000 bytes, 100000 of noise and 50000 of one repeated byte.
  const std::string data = NoiseBytes(100000, 7) + std::string(50000, 'z');
  {
    std::unique_ptr<ZipWriter> zip;
    // false selects non-sequential mode: each local header is filled in after its data, and no
    // descriptor is written.
    ASSERT_EQ(ZipWriter::Create(path, FolderFunctions(), false, &zip), kZipOk);
    ASSERT_EQ(WriteFile(*zip, {"one.bin", data, -1, 0x20}), kZipOk);
    ASSERT_EQ(WriteFile(*zip, {"two.txt", "two", -1, 0x20}), kZipOk);
    ASSERT_EQ(zip->Close(""), kZipOk);
  }
  const std::string a = ReadWholeFile(path);
  // Only the UTF-8 flag remains; bit 0x08 is clear.
  EXPECT_EQ(Get16(a, 6), 0x0800u);  // no data descriptor
  // The first member's local header now holds the real CRC at offset 14 and uncompressed size at
  // 22.
  EXPECT_EQ(Get32(a, 14), Crc(data));
  EXPECT_EQ(Get32(a, 22), data.size());
  ToolResult unzip = RunTool({"unzip", "-t", path}, dir);
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
  ToolResult python = RunPython(kPythonListing, {path}, dir);
  EXPECT_EQ(python.exit_code, 0) << python.output;
  EXPECT_NE(python.output.find("bad=None"), std::string::npos) << python.output;
}

TEST(ZipWriterTest, RefusesNamesThatAreNotSafeRelativePaths) {
  ZipMemoryFiles files;
  std::unique_ptr<ZipWriter> zip;
  ASSERT_EQ(ZipWriter::Create("n.zip", files.Functions(), true, &zip), kZipOk);
  struct Case {
    std::string name;
    int result;
  };
  // Absolute paths, ".." and "." components, empty components, the empty name and an embedded NUL
  // give kZipUnsafeName; a name one byte over kMaxNameBytes gives kZipBadName instead.
  for (const Case& c : std::vector<Case>{
           {"/etc/passwd", kZipUnsafeName},
           {"../x", kZipUnsafeName},
           {"a/../b", kZipUnsafeName},
           {"a/..", kZipUnsafeName},
           {"./a", kZipUnsafeName},
           {"a//b", kZipUnsafeName},
           {"", kZipUnsafeName},
           {std::string("a\0b", 3), kZipUnsafeName},
           {std::string(ZipWriter::kMaxNameBytes + 1, 'n'), kZipBadName},
       }) {
    EXPECT_EQ(zip->OpenMember(c.name, kMarch3, 0x20, kZipDeflated, -1), c.result) << c.name;
    // A refused OpenMember leaves no member open, and the writer stays usable for the next name.
    EXPECT_FALSE(zip->MemberOpen());
  }
  // Ordinary Linux names with "\" and ":" are kept as they are.
  ASSERT_EQ(WriteFile(*zip, {"dir\\with:odd..chars/ok", "ok", -1, 0x20}), kZipOk);
  ASSERT_EQ(zip->Close(""), kZipOk);
  std::unique_ptr<ZipReader> reader;
  ASSERT_EQ(ZipReader::Open("n.zip", files.Functions(), &reader), kZipOk);
  // Only the accepted member is in the archive; refused names left nothing behind.
  ASSERT_EQ(reader->EntryCount(), 1u);
  ASSERT_EQ(reader->GoToFirstMember(), kZipOk);
  ZipMemberEntry entry;
  ASSERT_EQ(reader->GetMemberInfo(&entry), kZipOk);
  // The name reads back byte for byte, backslash, colon and double dot included.
  EXPECT_EQ(entry.name, "dir\\with:odd..chars/ok");
}

// A Linux file name is bytes: stored as it is, with the UTF-8 flag only when
// it is UTF-8, so that every reader opens the archive and a reader on Unix
// gives the bytes back. Names reach the 16-bit length of the headers.
TEST(ZipWriterTest, NamesAreStoredAsBytesWithTheUtf8FlagOnlyWhenValid) {
  ScratchDir dir;
  const struct {
    std::string name;
    bool utf8;
  } cases[] = {
      {"plain.txt", true},
      {"tab\there and\nnewline.txt", true},
      {"cafe\xcc\x81 nai\xcc\x88ve.txt", true},  // accents as NFD forms them
      {"Latin-1 caf\xe9.txt", false},
      {"overlong \xc0\xaf.txt", false},
      {"surrogate \xed\xa0\x80.txt", false},
      {"cut short \xe2\x82.txt", false},
      {"beyond U+10FFFF \xf4\x90\x80\x80.txt", false},
      {"folder \xff/in it.txt", false},
  };
  // Both names reach exactly kMaxNameBytes; the folder's count includes its trailing slash.
  const std::string longest = std::string(ZipWriter::kMaxNameBytes - 4, 'l') + ".txt";
  const std::string longestFolder = std::string(ZipWriter::kMaxNameBytes - 1, 'f') + "/";
  // "all.zip" holds every name; "bytes.zip" the names that are ASCII or not
  // UTF-8 at all, which a C locale shows too, and none beyond unzip's limit
  // of a path's length.
  for (const std::string archive : {"all.zip", "bytes.zip"}) {
    SCOPED_TRACE(archive);
    const bool all = archive == "all.zip";
    std::map<std::string, std::pair<std::string, bool>> expected;  // name -> data, flag
    {
      std::unique_ptr<ZipWriter> zip;
      ASSERT_EQ(ZipWriter::Create(dir / archive, FolderFunctions(), true, &zip), kZipOk);
      for (const auto& c : cases) {
        // ch > 0 rejects bytes at or above 0x80 when char is signed, so plain means pure ASCII.
        const bool plain = std::all_of(c.name.begin(), c.name.end(), [](char ch) { return ch > 0; });
        // bytes.zip skips names that are valid UTF-8 with non-ASCII bytes.
        if (!all && c.utf8 && !plain) continue;
        ASSERT_EQ(WriteFile(*zip, {c.name, "data of " + c.name, -1, 0x20}), kZipOk) << c.name;
        expected[c.name] = {"data of " + c.name, c.utf8};
      }
      if (all) {
        ASSERT_EQ(WriteFile(*zip, {longest, "longest", -1, 0x20}), kZipOk);
        // A name that already ends in "/" is stored as given, as the expected map shows.
        ASSERT_EQ(zip->AddFolder(longestFolder, kMarch3, 0x10), kZipOk);
        expected[longest] = {"longest", true};
        expected[longestFolder] = {"", true};
      }
      ASSERT_EQ(zip->Close(""), kZipOk);
    }

    std::unique_ptr<ZipReader> reader;
    ASSERT_EQ(ZipReader::Open(dir / archive, FolderFunctions(), &reader), kZipOk);
    std::map<std::string, std::pair<std::string, bool>> read;
    for (int r = reader->GoToFirstMember(); r == kZipOk; r = reader->GoToNextMember()) {
      ZipMemberEntry entry;
      ASSERT_EQ(reader->GetMemberInfo(&entry), kZipOk);
      // Sized from the member's uncompressed size; folders give 0, and ReadMember is skipped for
      // them.
      std::string data(entry.uncompressed_size, '\0');
      ASSERT_EQ(reader->OpenMember(), kZipOk);
      if (!data.empty()) ASSERT_EQ(reader->ReadMember(data.data(), data.size()), static_cast<int64_t>(data.size()));
      ASSERT_EQ(reader->CloseMember(), kZipOk);
      // Keeps the UTF-8 flag the writer chose, to compare with each case's expectation.
      read[entry.name] = {data, (entry.flags & 0x0800) != 0};
    }
    // The map comparison checks names, contents and flags together, and that no other member
    // appears.
    EXPECT_TRUE(read == expected);

    ToolResult python = RunPython(
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(len(z.namelist()), z.testzip())\n",
        {dir / archive}, dir);
    EXPECT_EQ(python.exit_code, 0) << python.output;
    // Python must open every name, flagged or not, and find no bad CRC.
    EXPECT_EQ(python.output, std::to_string(expected.size()) + " None\n");
    ToolResult sevenZip = RunTool({"7z", "t", dir / archive}, dir);
    EXPECT_EQ(sevenZip.exit_code, 0) << sevenZip.output;
    // bsdtar converts UTF-8 names to the locale's character set and takes
    // flagless ones as bytes; a C locale has no characters beyond ASCII.
    ToolResult bsdtar = RunTool({"env", all ? "LC_ALL=C.UTF-8" : "LC_ALL=C", "bsdtar", "-tf", dir / archive}, dir);
    EXPECT_EQ(bsdtar.exit_code, 0) << bsdtar.output;
    // unzip runs only on bytes.zip, which holds none of the longest names.
    if (!all) {
      ToolResult unzip = RunTool({"unzip", "-t", dir / archive}, dir);
      EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
    }
  }
}

TEST(ZipWriterTest, FailedWriteFailsTheArchive) {
  ZipMemoryFiles files;
  // Writes past 100000 bytes fail; 1 MiB of noise cannot deflate below that.
  files.FailWritesAfter(100000);
  std::unique_ptr<ZipWriter> zip;
  ASSERT_EQ(ZipWriter::Create("f.zip", files.Functions(), true, &zip), kZipOk);
  ASSERT_EQ(zip->OpenMember("big", kMarch3, 0x20, kZipDeflated, -1), kZipOk);
  const std::string noise = NoiseBytes(1 << 20, 3);
  // The error sticks: CloseMember, a later OpenMember and Close all report kZipIoError too.
  EXPECT_EQ(zip->WriteMember(noise.data(), noise.size()), kZipIoError);
  EXPECT_EQ(zip->CloseMember(), kZipIoError);
  EXPECT_EQ(zip->OpenMember("next", kMarch3, 0x20, kZipDeflated, -1), kZipIoError);
  EXPECT_EQ(zip->Close(""), kZipIoError);
  // Even after the failure, every stream opened on the memory files is closed.
  EXPECT_EQ(files.OpenStreams(), 0);
}

// Drives the writer as a backup run does: after each block, a full volume
// is closed, renamed to its ".zNN" name and followed by a new final file.
class SplitArchive {
 public:
  SplitArchive(const ZipFileFunctions& io, std::string path, std::string directory)
      : io_(io), path_(std::move(path)), directory_(std::move(directory)) {}
  // The volume threshold is shared test state; setting it back to 0 keeps it from carrying into
  // later tests.
  ~SplitArchive() { ZipWriter::SetVolumeThresholdForTesting(0); }

  // Swaps the last four characters, ".zip", for ".zNN": volume 3 of "set.zip" is "set.z03".
  std::string VolumeName(uint32_t n) const {
    char extension[8];
    std::snprintf(extension, sizeof(extension), ".z%02u", n);
    return path_.substr(0, path_.size() - 4) + extension;
  }

  // Returns false at the first call that fails; folders go through AddFolder with no data. Data
  // goes in block-sized pieces with VolumeFull checked after each, so volume switches fall only
  // between blocks.
  bool Write(const std::vector<FileSpec>& files, size_t block) {
    std::unique_ptr<ZipWriter> zip;
    if (ZipWriter::Create(path_, io_, true, &zip) != kZipOk) return false;
    for (const FileSpec& f : files) {
      if (f.attributes & 0x10) {
        if (zip->AddFolder(f.name, kMarch3, f.attributes) != kZipOk) return false;
        continue;
      }
      if (zip->OpenMember(f.name, kMarch3, f.attributes, kZipDeflated, f.level) != kZipOk) return false;
      for (size_t at = 0; at < f.data.size(); at += block) {
        size_t n = std::min(block, f.data.size() - at);
        if (zip->WriteMember(f.data.data() + at, n) != kZipOk) return false;
        if (zip->VolumeFull() && !NextVolume(*zip)) return false;
      }
      if (zip->CloseMember() != kZipOk) return false;
    }
    return zip->Close("split") == kZipOk;
  }

  int volumes() const { return volumes_; }

 private:
  // Order matters: the full volume is closed, moved to its .zNN name, and only then does
  // OpenNextVolume start the new final file at path_.
  bool NextVolume(ZipWriter& zip) {
    if (zip.CloseVolume() != kZipOk) return false;
    // Counting before the rename numbers the first full volume 1.
    ++volumes_;
    if (std::rename(path_.c_str(), VolumeName(volumes_).c_str()) != 0) return false;
    return zip.OpenNextVolume() == kZipOk;
  }

  ZipFileFunctions io_;
  std::string path_;
  std::string directory_;
  int volumes_ = 0;
};

// Scans from the first member on every call and reads the named one to its end; sentinel strings
// mark open, read or lookup failure, and close_result is set only after a full read.
std::string ReadMemberByName(ZipReader& reader, const std::string& name, int* close_result) {
  std::string out;
  for (int r = reader.GoToFirstMember(); r == kZipOk; r = reader.GoToNextMember()) {
    ZipMemberEntry entry;
    if (reader.GetMemberInfo(&entry) != kZipOk || entry.name != name) continue;
    if (reader.OpenMember() != kZipOk) return "<open failed>";
    std::vector<char> buffer(16384);
    int64_t n;
    while ((n = reader.ReadMember(buffer.data(), buffer.size())) > 0) out.append(buffer.data(), n);
    if (n < 0) return "<read failed>";
    *close_result = reader.CloseMember();
    return out;
  }
  return "<missing>";
}

TEST(ZipWriterTest, SplitArchiveJoinsWithZipAndReadsBack) {
  ScratchDir dir;
  const std::string path = dir / "set.zip";
  // 64 KiB volumes with 32 KiB blocks force several switches inside the 300000-byte noise member.
  ZipWriter::SetVolumeThresholdForTesting(64 * 1024);
  SplitArchive split(FolderFunctions(), path, dir.path());
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "text line " + std::to_string(i) + "\n";
  const std::vector<FileSpec> files = {
      {"first.txt", "first", -1, 0x20},
      {"big/noise.bin", NoiseBytes(300000, 11), -1, 0x20},
      {"big/", "", 0, 0x10},
      {"big/text.txt", text, 9, 0x20},
      {"last.bin", NoiseBytes(70000, 12), 1, 0x20},
  };
  ASSERT_TRUE(split.Write(files, 32 * 1024));
  // At least four full volumes precede the final file.
  ASSERT_GE(split.volumes(), 4);

  // The final file names its own disk number and the central directory's.
  const std::string last = ReadWholeFile(path);
  // The end record starts 22 bytes plus the 5-byte comment "split" from the end.
  const size_t end = last.size() - 22 - 5;
  ASSERT_EQ(Get32(last, end), 0x06054b50u);
  // Disks count from 0, so with N renamed volumes the final file is disk N; the directory starting
  // on that disk lies in the final file.
  EXPECT_EQ(Get16(last, end + 4), static_cast<uint32_t>(split.volumes()));
  EXPECT_EQ(Get16(last, end + 6), static_cast<uint32_t>(split.volumes()));

  std::unique_ptr<ZipReader> reader;
  // Opening the final file is enough to read members whose data lies in the .zNN volumes.
  ASSERT_EQ(ZipReader::Open(path, FolderFunctions(), &reader), kZipOk);
  EXPECT_EQ(reader->Comment(), "split");
  for (const FileSpec& f : files) {
    // Folders have no data to compare.
    if (f.attributes & 0x10) continue;
    // -999 is left when a member is never found or never fully read.
    int close_result = -999;
    EXPECT_TRUE(ReadMemberByName(*reader, f.name, &close_result) == f.data) << f.name;
    EXPECT_EQ(close_result, kZipOk) << f.name;
  }
  // Closes the reader's files before external tools touch the set.
  reader.reset();

  // zip -s 0 joins the set into one plain archive for unzip and Python; the tools run in the
  // scratch directory.
  ToolResult join = RunTool({"zip", "-s", "0", "set.zip", "--out", "whole.zip"}, dir, dir.path());
  ASSERT_EQ(join.exit_code, 0) << join.output;
  ToolResult unzip = RunTool({"unzip", "-t", "whole.zip"}, dir, dir.path());
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
  EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
  ToolResult python = RunPython(kPythonListing, {dir / "whole.zip"}, dir);
  EXPECT_EQ(python.exit_code, 0) << python.output;
  EXPECT_NE(python.output.find("bad=None"), std::string::npos) << python.output;
}

// A 2.5 GiB file of incompressible data goes into three volumes (.z01, .z02,
// .zip) and reads back whole. Slow and disk-hungry: run with
// --gtest_also_run_disabled_tests.
TEST(ZipWriterTest, DISABLED_LargeFileSpansThreeVolumes) {
  ScratchDir dir;
  const std::string path = dir / "large.zip";
  // In 1 MiB blocks that is 2560 WriteMember calls.
  const uint64_t total = 2684354560ull;  // 2.5 GiB
  const size_t block = 1 << 20;
  // The spare 4096 bytes let each block start at a different offset in the chunk, so blocks differ
  // while every read stays inside the buffer.
  std::string chunk = NoiseBytes(block + 4096, 5);
  uint32_t crc = 0;
  int volumes = 0;
  {
    std::unique_ptr<ZipWriter> zip;
    ASSERT_EQ(ZipWriter::Create(path, FolderFunctions(), true, &zip), kZipOk);
    ASSERT_EQ(zip->OpenMember("large.bin", kMarch3, 0x20, kZipDeflated, -1), kZipOk);
    for (uint64_t at = 0; at < total; at += block) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(chunk.data()) + (at / block) % 4096;
      ASSERT_EQ(zip->WriteMember(p, block), kZipOk);
      // The CRC grows block by block with crc32_z, which takes a size_t length, for comparison
      // with the data read back.
      crc = static_cast<uint32_t>(crc32_z(crc, p, block));
      if (zip->VolumeFull()) {
        ASSERT_EQ(zip->CloseVolume(), kZipOk);
        ++volumes;
        char name[16];
        std::snprintf(name, sizeof(name), "large.z%02d", volumes);
        ASSERT_EQ(std::rename(path.c_str(), (dir / name).c_str()), 0);
        ASSERT_EQ(zip->OpenNextVolume(), kZipOk);
      }
    }
    ASSERT_EQ(zip->CloseMember(), kZipOk);
    ASSERT_EQ(zip->Close(""), kZipOk);
  }
  EXPECT_EQ(volumes, 2);
  std::unique_ptr<ZipReader> reader;
  ASSERT_EQ(ZipReader::Open(path, FolderFunctions(), &reader), kZipOk);
  ASSERT_EQ(reader->GoToFirstMember(), kZipOk);
  ASSERT_EQ(reader->OpenMember(), kZipOk);
  std::vector<unsigned char> buffer(1 << 20);
  uint64_t read = 0;
  uint32_t read_crc = 0;
  int64_t n;
  // Reads until ReadMember returns 0 at the end or a negative error; only 0 passes the check after
  // the loop.
  while ((n = reader->ReadMember(buffer.data(), buffer.size())) > 0) {
    read_crc = static_cast<uint32_t>(crc32_z(read_crc, buffer.data(), n));
    read += n;
  }
  EXPECT_EQ(n, 0);
  EXPECT_EQ(read, total);
  EXPECT_EQ(read_crc, crc);
  EXPECT_EQ(reader->CloseMember(), kZipOk);
}

}  // namespace
}  // namespace stowline
