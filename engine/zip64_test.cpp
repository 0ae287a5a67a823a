// ZIP64: archives beyond 65 534 members or 4 GiB, read back by our reader
// and by the independent tools; archives within the classic limits keep the
// classic form byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/ZipMemoryFiles.h"
#include "engine/ZipReader.h"
#include "engine/ZipTestSupport.h"
#include "engine/ZipWriter.h"
#include "targets/FolderFileFunctions.h"

namespace stowline {
namespace {

using ziptest::ReadWholeFile;
using ziptest::RunPython;
using ziptest::RunTool;
using ziptest::ScratchDir;

// Every member written in this file gets this local time, so the writer's output depends only on
// the inputs. SmallArchive's bytes are compared whole with checked-in fixtures, so changing this
// value changes them.
const ZipLocalTime kTime = {2014, 2, 3, 14, 5, 9};

// Returns a fresh table filled by FillFolderFileFunctions, so the writer and reader work on real
// files in the scratch folder rather than in memory.
ZipFileFunctions FolderFunctions() {
  ZipFileFunctions io;
  FillFolderFileFunctions(io);
  return io;
}

// What unzip, 7-Zip, bsdtar and Python's zipfile say of an archive: each
// must test it without error.
void ExpectPeersAccept(const std::string& archive, const ScratchDir& scratch) {
  ziptest::ToolResult unzip = RunTool({"unzip", "-tq", archive}, scratch);
  EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
  ziptest::ToolResult seven = RunTool({"7z", "t", archive}, scratch);
  EXPECT_EQ(seven.exit_code, 0) << seven.output;
  ziptest::ToolResult bsdtar = RunTool({"bsdtar", "-tvf", archive}, scratch);
  EXPECT_EQ(bsdtar.exit_code, 0) << bsdtar.output;
  // The script prints the member count and the first bad name that testzip finds, so a failure
  // message shows both. It exits nonzero only when testzip found one.
  ziptest::ToolResult python = RunPython(
      "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nbad = z.testzip()\n"
      "print(len(z.infolist()), bad)\nsys.exit(bad is not None)",
      {archive}, scratch);
  EXPECT_EQ(python.exit_code, 0) << python.output;
}

// entries and data run in parallel, one slot per member fully read, in directory order. A folder
// gets an empty data string, and so does every file when keep_data is false. result is kZipOk or
// the first failing call's value.
struct Walk {
  int result = kZipOk;
  std::vector<ZipMemberEntry> entries;
  std::vector<std::string> data;
};

// Every member of an archive read through our reader, CRCs checked.
Walk ReadAll(const std::string& path, const ZipFileFunctions& io, bool keep_data = true) {
  Walk walk;
  std::unique_ptr<ZipReader> reader;
  walk.result = ZipReader::Open(path, io, &reader);
  if (walk.result != kZipOk) return walk;
  // One 1 MiB buffer is reused for every member. ReadMember returns the count read, zero at the
  // end, or a negative error value.
  std::vector<char> buffer(1 << 20);
  int r = reader->GoToFirstMember();
  for (; r == kZipOk; r = reader->GoToNextMember()) {
    ZipMemberEntry e;
    // The first failing call ends the walk, so entries then holds only the members read through
    // before it.
    if ((walk.result = reader->GetMemberInfo(&e)) != kZipOk) return walk;
    std::string data;
    // Folders are listed but never opened.
    if (!e.IsFolder()) {
      if ((walk.result = reader->OpenMember()) != kZipOk) return walk;
      int64_t n;
      while ((n = reader->ReadMember(buffer.data(), buffer.size())) > 0)
        if (keep_data) data.append(buffer.data(), static_cast<size_t>(n));
      if (n < 0) {
        walk.result = static_cast<int>(n);
        return walk;
      }
      if ((walk.result = reader->CloseMember()) != kZipOk) return walk;
    }
    walk.entries.push_back(e);
    walk.data.push_back(std::move(data));
  }
  // kZipEndOfList after the last member is the normal end and becomes kZipOk. Any other move
  // result is passed on.
  walk.result = r == kZipEndOfList ? kZipOk : r;
  return walk;
}

// The sample archive of testdata/small-*.zip, as the writer makes it.
std::string SmallArchive(bool sequential) {
  // The archive is built in memory so the finished bytes can be taken whole through Find.
  ZipMemoryFiles files;
  std::unique_ptr<ZipWriter> zip;
  EXPECT_EQ(ZipWriter::Create("a.zip", files.Functions(), sequential, &zip), kZipOk);
  // Three exact timestamps with nanosecond parts 123456700, 0 and 500, given to the folder and two
  // of the members.
  ZipMemberTimes exact{{1394028309, 123456700}, {1394028310, 0}, {1394028000, 500}};
  zip->AddFolder("Docs/", kTime, 0, exact);
  std::string text;
  // i * 7919 % 1000 gives numbers that vary but repeat: i = 1 gives 919, i = 2 gives 838. This
  // gives deflate text that compresses but not trivially.
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the sample text\n";
  // The attributes are 0x20 in the low bits, with the mode 0100640 shifted into the upper 16 bits.
  zip->OpenMember("Docs/text.txt", kTime, 0x20 | (0100640u << 16), kZipDeflated, 6, exact);
  zip->WriteMember(text.data(), text.size());
  zip->CloseMember();
  zip->OpenMember("Docs/stored.bin", kTime, 0x01, kZipStored, 0);
  std::string bin;
  // i * 131 % 251 keeps each byte below 251, in a pattern that repeats every 251 bytes.
  for (int i = 0; i < 5000; ++i) bin.push_back(static_cast<char>(i * 131 % 251));
  zip->WriteMember(bin.data(), bin.size());
  zip->CloseMember();
  // Opened and closed with no WriteMember: an empty member, deflated at level 9.
  zip->OpenMember("Docs/empty", kTime, 0x20, kZipDeflated, 9);
  zip->CloseMember();
  zip->OpenMember("Docs/Ünïcode name.txt", kTime, 0x20, kZipDeflated, 1, exact);
  zip->WriteMember("hello hello hello\n", 18);
  zip->CloseMember();
  // The text passed to Close is the archive comment and is part of the fixture bytes.
  EXPECT_EQ(zip->Close("1057=0\n1035=Backup \\YYYY\n"), kZipOk);
  return *files.Find("a.zip");
}

// Both writer modes are checked against their own fixture. Any byte the writer changes in
// classic-form output shows up here as a mismatch.
TEST(Zip64Test, ArchivesWithinTheClassicLimitsKeepTheirBytes) {
  for (bool sequential : {true, false}) {
    const std::string fixture = std::string(STOWLINE_SOURCE_DIR "/engine/testdata/") +
                                (sequential ? "small-sequential.zip" : "small-seekable.zip");
    EXPECT_EQ(SmallArchive(sequential), ReadWholeFile(fixture)) << fixture;
  }
}

// Names put 1000 members in each folder d0 to d69, and each member's data is its own name. The
// last member, i = 69999, must therefore read back as "d69/f69999" for both name and data. No
// CloseMember is called between members: the next OpenMember and the final Close are left to end
// the open one.
TEST(Zip64Test, SeventyThousandMembersPassEveryPeer) {
  ScratchDir scratch;
  const std::string path = scratch / "many.zip";
  std::unique_ptr<ZipWriter> zip;
  ASSERT_EQ(ZipWriter::Create(path, FolderFunctions(), true, &zip), kZipOk);
  constexpr int kMembers = 70000;
  for (int i = 0; i < kMembers; ++i) {
    const std::string name = "d" + std::to_string(i / 1000) + "/f" + std::to_string(i);
    ASSERT_EQ(zip->OpenMember(name, kTime, 0x20, kZipDeflated, 1), kZipOk);
    ASSERT_EQ(zip->WriteMember(name.data(), name.size()), kZipOk);
  }
  ASSERT_EQ(zip->Close("many"), kZipOk);

  ExpectPeersAccept(path, scratch);
  // ExpectPeersAccept checks only exit codes, so Python's member count is checked separately.
  ziptest::ToolResult count = RunPython("import sys, zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).infolist()))",
                                        {path}, scratch);
  EXPECT_EQ(count.output, "70000\n");

  std::unique_ptr<ZipReader> reader;
  ASSERT_EQ(ZipReader::Open(path, FolderFunctions(), &reader), kZipOk);
  // 70000 does not fit the classic 16-bit entry count, so this count can only come from the ZIP64
  // end record.
  EXPECT_EQ(reader->EntryCount(), static_cast<uint64_t>(kMembers));
  EXPECT_EQ(reader->Comment(), "many");
  Walk walk = ReadAll(path, FolderFunctions());
  ASSERT_EQ(walk.result, kZipOk);
  ASSERT_EQ(walk.entries.size(), static_cast<size_t>(kMembers));
  EXPECT_EQ(walk.entries.back().name, "d69/f69999");
  EXPECT_EQ(walk.data.back(), "d69/f69999");
}

// A member announced as large gets a ZIP64 local header and 8-byte sizes in
// its descriptor, whatever it turns out to hold.
TEST(Zip64Test, MembersAnnouncedAsLargeAreReadByEveryPeer) {
  for (bool sequential : {true, false}) {
    SCOPED_TRACE(sequential ? "sequential" : "seekable");
    ScratchDir scratch;
    const std::string path = scratch / "hinted.zip";
    std::unique_ptr<ZipWriter> zip;
    ASSERT_EQ(ZipWriter::Create(path, FolderFunctions(), sequential, &zip), kZipOk);
    const std::string text(100000, 'a');
    // The last argument announces 5 GiB (5 << 30 bytes), though only 100000 bytes follow.
    ASSERT_EQ(zip->OpenMember("big.txt", kTime, 0x20, kZipDeflated, 6, std::nullopt, 5ull << 30), kZipOk);
    // An announced large member is allowed more than 1 TiB (1 << 40).
    EXPECT_GT(zip->MemberLimit(), 1ull << 40);
    ASSERT_EQ(zip->WriteMember(text.data(), text.size()), kZipOk);
    ASSERT_EQ(zip->OpenMember("small.txt", kTime, 0x20, kZipStored, 0), kZipOk);
    // small.txt gives no announced size and falls back to the kZip64Hint limit.
    EXPECT_EQ(zip->MemberLimit(), ZipWriter::kZip64Hint);
    ASSERT_EQ(zip->WriteMember("after", 5), kZipOk);
    ASSERT_EQ(zip->Close(""), kZipOk);

    ExpectPeersAccept(path, scratch);
    Walk walk = ReadAll(path, FolderFunctions());
    ASSERT_EQ(walk.result, kZipOk);
    ASSERT_EQ(walk.data.size(), 2u);
    EXPECT_EQ(walk.data[0], text);
    EXPECT_EQ(walk.data[1], "after");
  }
}

TEST(Zip64Test, AMemberNotAnnouncedAsLargeRefusesDataBeyondItsLimit) {
  ZipMemoryFiles files;
  std::unique_ptr<ZipWriter> zip;
  ASSERT_EQ(ZipWriter::Create("a.zip", files.Functions(), true, &zip), kZipOk);
  ASSERT_EQ(zip->OpenMember("a", kTime, 0x20, kZipDeflated, 6, std::nullopt, 1000), kZipOk);
  // An announced size of 1000 is not large, so the member keeps the kZip64Hint limit. A piece
  // whose third argument is one past that limit must be refused before anything is written.
  EXPECT_EQ(zip->WritePiece("x", 1, ZipWriter::kZip64Hint + 1, 0, false), kZipBadParameter);
}

// Hand-made ZIP64 records that lie: each is refused, none is followed out
// of the file.
TEST(Zip64Test, DamagedZip64EndRecordsAreRefused) {
  ScratchDir scratch;
  const std::string path = scratch / "ok.zip";
  {
    std::unique_ptr<ZipWriter> zip;
    ASSERT_EQ(ZipWriter::Create(path, FolderFunctions(), true, &zip), kZipOk);
    // One stored member of 3 bytes announced at 5 GiB, so the base archive already carries ZIP64
    // member fields.
    ASSERT_EQ(zip->OpenMember("a", kTime, 0x20, kZipStored, 0, std::nullopt, 5ull << 30), kZipOk);
    ASSERT_EQ(zip->WriteMember("abc", 3), kZipOk);
    ASSERT_EQ(zip->Close(""), kZipOk);
  }
  // Give it ZIP64 end records as a writer that always writes them would.
  ziptest::ToolResult made = RunPython(R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
end = data.rindex(b'PK\x05\x06')
cd_size, cd_offset = struct.unpack('<II', data[end + 12:end + 20])
z64 = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 1, 1, cd_size, cd_offset)
loc = struct.pack('<IIQI', 0x07064b50, 0, end, 1)
classic = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
def write(name, record=z64, locator=loc):
    open(name, 'wb').write(data[:end] + record + locator + classic)
d = sys.argv[2]
write(d + '/good.zip')
write(d + '/count.zip', record=z64[:24] + struct.pack('<QQQQ', 1 << 40, 1 << 40, cd_size, cd_offset))
write(d + '/size.zip', record=z64[:24] + struct.pack('<QQQQ', 1, 1, 1 << 62, cd_offset))
write(d + '/offset.zip', record=z64[:24] + struct.pack('<QQQQ', 1, 1, cd_size, (1 << 64) - 8))
write(d + '/signature.zip', record=b'XX' + z64[2:])
write(d + '/locator.zip', locator=struct.pack('<IIQI', 0x07064b50, 0, (1 << 63), 1), record=b'\0' * 56)
)", {path, scratch.path()}, scratch);
  // The script cuts the archive at its classic end record. It appends a ZIP64 end record and a
  // locator that points at it, then a classic end record whose counts and offsets are 0xFFFF or
  // 0xFFFFFFFF, so a reader must follow the locator. The damaged copies each change one thing: an
  // entry count of 2^40, a directory size of 2^62, a directory offset of 2^64 − 8, a broken record
  // signature, or a locator aimed at 2^63 over a zeroed record.
  ASSERT_EQ(made.exit_code, 0) << made.output;

  // good.zip must read normally, so each refusal below comes from its damage alone.
  Walk good = ReadAll(scratch / "good.zip", FolderFunctions());
  ASSERT_EQ(good.result, kZipOk);
  ASSERT_EQ(good.data.size(), 1u);
  EXPECT_EQ(good.data[0], "abc");
  for (const char* name : {"count.zip", "size.zip", "offset.zip", "signature.zip", "locator.zip"}) {
    std::unique_ptr<ZipReader> reader;
    // Each lie must be caught at Open, as kZipBadArchive, before any member is read.
    EXPECT_EQ(ZipReader::Open(scratch / name, FolderFunctions(), &reader), kZipBadArchive) << name;
  }
}

// Sizes and offsets beyond 4 GiB: a stored member of 4.5 GiB of zeros and
// a member after it.
TEST(Zip64Test, MembersAndOffsetsBeyondFourGiB) {
  ScratchDir scratch;
  const std::string path = scratch / "large.zip";
  // (9 << 30) / 2 is 4.5 GiB, exactly 576 chunks of 8 MiB. The loop below therefore writes
  // precisely kLarge bytes.
  constexpr uint64_t kLarge = (9ull << 30) / 2;
  {
    std::unique_ptr<ZipWriter> zip;
    ASSERT_EQ(ZipWriter::Create(path, FolderFunctions(), true, &zip), kZipOk);
    ASSERT_EQ(zip->OpenMember("large.bin", kTime, 0x20, kZipStored, 0, std::nullopt, kLarge), kZipOk);
    const std::vector<char> zeros(8 << 20, '\0');
    for (uint64_t done = 0; done < kLarge; done += zeros.size())
      ASSERT_EQ(zip->WriteMember(zeros.data(), zeros.size()), kZipOk);
    ASSERT_EQ(zip->OpenMember("after.txt", kTime, 0x20, kZipDeflated, 6), kZipOk);
    ASSERT_EQ(zip->WriteMember("after", 5), kZipOk);
    ASSERT_EQ(zip->Close(""), kZipOk);
  }
  ExpectPeersAccept(path, scratch);
  // keep_data is false, so the 4.5 GiB member is read and checked but never held in memory.
  Walk walk = ReadAll(path, FolderFunctions(), false);
  ASSERT_EQ(walk.result, kZipOk);
  ASSERT_EQ(walk.entries.size(), 2u);
  EXPECT_EQ(walk.entries[0].uncompressed_size, kLarge);
  EXPECT_EQ(walk.entries[0].compressed_size, kLarge);
  // The second local header starts past 4.5 GiB, so its offset can only have come from a ZIP64
  // field.
  EXPECT_GT(walk.entries[1].header_offset, kLarge);
}

}  // namespace
}  // namespace stowline
