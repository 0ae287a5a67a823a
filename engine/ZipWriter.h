// Writes one ZIP archive, possibly spread over several volume files, through
// a target's ZipFileFunctions table.
//
//   std::unique_ptr<ZipWriter> zip;
//   int r = ZipWriter::Create(path, io, /*sequential=*/true, &zip);
//   zip->AddFolder("Docs/", time, attributes);
//   zip->OpenMember("Docs/a.txt", time, attributes, kZipDeflated, level);
//   zip->WriteMember(data, n);           // any number of times
//   if (zip->VolumeFull()) {             // the caller decides to split here
//     zip->CloseVolume();                // earlier part complete on disk
//     ... rename path to its ".z01" name, upload it ...
//     zip->OpenNextVolume();             // path again; the member goes on
//   }
//   zip->CloseMember();
//   zip->Close(comment);                 // central directory + end record
//
// Every call returns kZipOk or a ZipResult. After an I/O failure the writer
// refuses further work (kZipIoError), so that a damaged archive is never
// closed as if it were whole. Destroying an unclosed writer closes its
// stream without completing the archive (the caller deletes the file).
//
// Sequential writers (every target) set flag bit 3 and write a data
// descriptor after each member; non-sequential ones seek back and patch the
// local header instead. Names are stored as given, up to 65 535 bytes; they
// must pass IsSafeMemberName. A name that is valid UTF-8 carries the UTF-8
// flag; any other is a Linux file name's raw bytes and goes without it, as
// Unix archivers store names (readers on Unix take them as bytes).
//
// ZIP64 records are written exactly where a value outgrows its field: a
// member's sizes or header offset at or beyond 4 GiB, a volume number beyond
// 65534, more than 65534 members, or a central directory that lies or ends
// beyond 4 GiB. Archives that need none of them are the classic form. A
// member that may reach 4 GiB must be announced by its size hint, because a
// sequential writer cannot go back to widen its local header; a member
// opened without such a hint refuses data beyond MemberLimit().
//
// A member given its exact times carries them beside the MS-DOS time, in
// both of its headers: Info-ZIP's "UT" field (modification time in whole
// seconds, which unzip restores) and the NTFS field (modification, access
// and creation times in 100-ns steps, read by 7-Zip and Windows). A field
// that cannot express the time is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/SpillBuffer.h"
#include "engine/ZipError.h"
#include "engine/ZipTime.h"
#include "targets/ZipFileFunctions.h"

namespace stowline {

enum ZipMethod : int { kZipStored = 0, kZipDeflated = 8 };

struct ZipMemberTimes {
  ZipTimestamp modification;
  ZipTimestamp access;
  ZipTimestamp creation;
};

class ZipWriter {
 public:
  // A volume counts as full once its size passes this (1 GiB by default).
  static uint64_t VolumeThreshold();
  // Tests lower the threshold to split small archives; 0 restores the default.
  static void SetVolumeThresholdForTesting(uint64_t bytes);

  // Opens `path` with mode 11 (create, read and write).
  static int Create(const std::string& path, const ZipFileFunctions& io, bool sequential,
                    std::unique_ptr<ZipWriter>* writer);

  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // A folder member: stored, empty, "/" appended to the name when missing,
  // attribute 0x10 added.
  int AddFolder(std::string_view name, const ZipLocalTime& time, uint32_t attributes,
                const std::optional<ZipMemberTimes>& exact = std::nullopt);

  // `attributes` carry the Windows bits in the low word and, when known, the
  // Unix type and mode in the high word (derived from the low word if 0).
  // Starts a member; closes a member still open first. `level` is -1 (zlib's
  // default) or 0 to 9; `method` is kZipStored or kZipDeflated. `size_hint`
  // is the size the caller expects; from kZip64Hint on, the member gets a
  // ZIP64 local header and 8-byte sizes in its data descriptor.
  int OpenMember(std::string_view name, const ZipLocalTime& time, uint32_t attributes,
                 int method, int level, const std::optional<ZipMemberTimes>& exact = std::nullopt,
                 uint64_t size_hint = 0);
  int WriteMember(const void* data, size_t size);
  // The next piece of a deflated member compressed by the caller: a deflate
  // stream that, with the pieces before it, forms the member's data (the
  // last piece ends with the final block). `raw_size` bytes of input with
  // CRC-32 `raw_crc` went into it. A member takes either WriteMember or
  // WritePiece calls, not both; `text` marks it as text in the directory.
  int WritePiece(const void* data, size_t size, uint64_t raw_size, uint32_t raw_crc, bool text);
  int CloseMember();
  bool MemberOpen() const { return member_open_; }
  // An I/O failure has ended the archive: it can no longer be completed.
  bool Failed() const { return failure_ != kZipOk; }
  // The most input the open member takes; beyond it the member's headers
  // could not describe it.
  uint64_t MemberLimit() const;
  static constexpr uint64_t kZip64Hint = 0xFFFFFFFFull - (1u << 20);
  // The longest member name the headers can hold, in bytes.
  static constexpr size_t kMaxNameBytes = 0xFFFF;

  // Writes the central directory and the end record with `comment` (UTF-8,
  // at most 65535 bytes) and closes the last volume. Closes an open member
  // first. The writer is finished afterwards whatever the result.
  int Close(std::string_view comment);

  // Bytes of the current volume file, including output not yet flushed.
  uint64_t VolumeBytes() const;
  bool VolumeFull() const { return VolumeBytes() > VolumeThreshold(); }
  // Number of volumes closed so far (0 until the archive is split).
  uint32_t VolumeNumber() const { return volume_; }
  uint32_t MemberCount() const { return member_count_; }

  // Volume hand-over, allowed between two WriteMember calls (also with a
  // member open): CloseVolume flushes and closes the current file, which is
  // then complete; OpenNextVolume opens the archive path again (mode 11) and
  // continues there.
  int CloseVolume();
  int OpenNextVolume();

 private:
  ZipWriter(const std::string& path, const ZipFileFunctions& io, bool sequential);

  int Fail(int result);
  int Emit(const void* data, size_t size);  // through the output buffer
  int Flush();
  int StartDeflate();
  int Deflate(int flush);
  int FinishMember();
  int AppendCentralRecord(uint16_t internal);
  std::string EndRecords(uint64_t directory_offset, std::string_view comment) const;

  std::string path_;
  ZipFileFunctions io_;
  bool sequential_;
  void* stream_ = nullptr;
  int failure_ = kZipOk;  // sticky I/O failure
  bool closed_ = false;
  uint32_t volume_ = 0;
  uint32_t member_count_ = 0;
  SpillBuffer central_;  // central directory records so far

  std::unique_ptr<unsigned char[]> out_;
  size_t out_fill_ = 0;

  // The member being written.
  bool member_open_ = false;
  std::string name_;
  uint16_t flags_ = 0;
  uint16_t method_ = 0;
  uint32_t dos_time_ = 0;
  std::string extra_;  // extra fields, the same in both headers
  uint32_t attributes_ = 0;
  bool zip64_local_ = false;  // ZIP64 local header and 8-byte descriptor sizes
  bool pieces_ = false;       // data arrives compressed through WritePiece
  bool text_ = false;
  uint64_t header_offset_ = 0;
  uint32_t header_volume_ = 0;
  uint32_t crc_ = 0;
  uint64_t compressed_ = 0;
  uint64_t uncompressed_ = 0;
  int level_ = -1;
  struct DeflateState;
  std::unique_ptr<DeflateState> deflate_;  // made by the first WriteMember
};

}  // namespace stowline
