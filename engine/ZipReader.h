// Reads a ZIP archive (one file, or volumes ".z01", ".z02", ... followed by
// the final ".zip") through a target's ZipFileFunctions table.
//
//   std::unique_ptr<ZipReader> zip;
//   if (ZipReader::Open(path_of_final_zip, io, &zip) != kZipOk) ...;
//   zip->Comment();
//   for (int r = zip->GoToFirstMember(); r == kZipOk; r = zip->GoToNextMember()) {
//     ZipMemberEntry e;
//     if (zip->GetMemberInfo(&e) != kZipOk) continue;   // e.g. kZipUnsafeName
//     if (e.IsFolder()) continue;
//     zip->OpenMember();
//     while ((n = zip->ReadMember(buffer, size)) > 0) ...;   // n < 0: error
//     zip->CloseMember();                                    // CRC check
//   }
//
// Every length and offset read from the archive is checked before use; a
// damaged or hostile archive gives kZipBadArchive (or another error value).
// Memory stays bounded: a window of the central directory, one input
// buffer and the inflate state. Member names are returned as bytes: UTF-8
// for names with the UTF-8 flag; a name without it is taken from an Info-ZIP
// Unicode path field that vouches for its UTF-8 form, else as its stored
// bytes when a Unix host made the archive (a Linux file name, which may be
// any bytes), else decoded from code page 437 (MS-DOS and Windows hosts). A name that is not a safe
// relative path (IsSafeMemberName) is reported by GetMemberInfo and
// OpenMember as kZipUnsafeName; the entry is still filled in for logging.
// Exact modification times come from the central directory's NTFS or
// Info-ZIP "UT" extra field.
// ZIP64 archives are read through their ZIP64 end record and the members'
// ZIP64 fields. Only archives whose central directory lies in the final file
// are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ZipError.h"
#include "engine/ZipTime.h"
#include "targets/ZipFileFunctions.h"

namespace stowline {

struct ZipMemberEntry {
  std::string name;  // "/"-separated, cut at the first NUL; see above
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dos_time = 0;
  ZipLocalTime time;  // decoded from dos_time
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint32_t disk_start = 0;
  uint16_t internal_attributes = 0;
  uint32_t external_attributes = 0;
  uint64_t header_offset = 0;
  // The modification time of an NTFS extra field, else of an Info-ZIP "UT"
  // field; exact_time_step is its step in nanoseconds (100 or 1000000000),
  // 0 when the member has neither and only the MS-DOS time is known.
  ZipTimestamp exact_time;
  uint32_t exact_time_step = 0;

  bool IsFolder() const;
  // The MS-DOS time as seconds since 1970, read as local time.
  int64_t ModificationTime() const { return TimeFromLocalTime(time); }
  // The exact time when the member has one, else the MS-DOS time.
  ZipTimestamp BestModificationTime() const {
    return exact_time_step != 0 ? exact_time : ZipTimestamp{ModificationTime(), 0};
  }
};

class ZipReader {
 public:
  static int Open(const std::string& path, const ZipFileFunctions& io,
                  std::unique_ptr<ZipReader>* reader);

  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();

  const std::string& Comment() const { return comment_; }
  // Entry count of the end records; kUnknownEntryCount when a classic end
  // record says 0xFFFF without a ZIP64 record (walk to the end).
  static constexpr uint64_t kUnknownEntryCount = UINT64_MAX;
  uint64_t EntryCount() const { return entry_count_; }

  // kZipOk, kZipEndOfList or an error. Moving closes an open member.
  int GoToFirstMember();
  int GoToNextMember();
  int GetMemberInfo(ZipMemberEntry* entry);

  int OpenMember();
  // Bytes delivered, 0 at the end of the member, or a negative ZipResult.
  int64_t ReadMember(void* buffer, size_t size);
  // kZipCrcMismatch when all data was read and its CRC-32 is wrong.
  int CloseMember();
  // The open member's stored data as it is in the archive, all at once, for
  // a caller that inflates and checks it elsewhere; closes the member. At
  // most `limit` bytes: a longer member gives kZipBadParameter.
  int ReadRawMember(std::string* data, uint64_t limit);
  // The next piece of the open member's stored data, at most `size` bytes;
  // empty at its end. Leaves the member open for more.
  int ReadRawPiece(std::string* piece, size_t size);

 private:
  struct InflateState;

  ZipReader(const std::string& path, const ZipFileFunctions& io);

  std::string VolumePath(uint32_t disk) const;
  int SelectVolume(uint32_t disk);
  int ReadAt(uint32_t disk, uint64_t position, void* buffer, size_t size);
  int FindEndRecord();
  int ReadZip64End(uint64_t end_position);
  int LoadEntry(uint64_t offset, size_t* length);
  int ParseCurrent(ZipMemberEntry* entry, size_t* record_length);
  int RefillInput();

  std::string path_;
  ZipFileFunctions io_;

  // Open volume.
  void* stream_ = nullptr;
  uint32_t disk_ = 0;
  uint64_t disk_size_ = 0;
  uint64_t position_ = 0;

  // End record.
  uint32_t this_disk_ = 0;
  uint64_t entry_count_ = 0;
  uint64_t directory_size_ = 0;
  uint64_t directory_offset_ = 0;  // on disk this_disk_, shift applied
  uint64_t shift_ = 0;             // bytes preceding the archive in its last file
  std::string comment_;

  // Central directory window and current entry.
  std::unique_ptr<unsigned char[]> window_;
  uint64_t window_offset_ = 0;  // relative to the start of the central directory
  size_t window_fill_ = 0;
  bool positioned_ = false;
  uint64_t entry_offset_ = 0;  // relative to the start of the central directory
  uint64_t entry_index_ = 0;

  // Open member.
  bool member_open_ = false;
  uint16_t member_method_ = 0;
  uint32_t member_disk_ = 0;
  uint64_t member_position_ = 0;
  uint32_t expected_crc_ = 0;
  uint32_t crc_ = 0;
  uint64_t compressed_left_ = 0;
  uint64_t uncompressed_left_ = 0;
  bool stream_end_ = false;
  std::unique_ptr<unsigned char[]> input_;
  size_t input_pos_ = 0;
  size_t input_fill_ = 0;
  std::unique_ptr<InflateState> inflate_;
};

}  // namespace stowline
