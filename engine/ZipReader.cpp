/*
 * Reads a ZIP archive, single or split into volumes, through the caller's I/O table. Open locates
 * the end record, classic or ZIP64, and with it the central directory; GoToFirstMember and
 * GoToNextMember walk that directory through a cached window, GetMemberInfo parses the current
 * record, OpenMember checks the member's local header and prepares inflation, ReadMember or
 * ReadRawPiece stream its data through an input buffer, and CloseMember checks the CRC-32. A
 * single open stream is shared by all reads and switched between volumes as needed, and shift_
 * corrects every offset on the final file for bytes that precede the archive.
 */
#include "engine/ZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/Cp437.h"
#include "engine/ZipMemberName.h"

namespace stowline {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr uint16_t kZip64Field = 0x0001;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint8_t kHostUnix = 3;  // the upper byte of "version made by"
constexpr uint16_t kUnicodePathField = 0x7075;
constexpr uint16_t kExtendedTimestampField = 0x5455;
constexpr uint16_t kNtfsField = 0x000a;
constexpr uint16_t kNtfsTimesTag = 0x0001;
constexpr uint32_t kNtfsStep = 100;
constexpr uint32_t kSecondStep = 1000000000;
// Holds the largest possible central record (46 + 3 * 65535 bytes).
constexpr size_t kWindowSize = 256 * 1024;
// Compressed data is read in chunks of this size.
constexpr size_t kInputSize = 64 * 1024;

// All multi-byte ZIP fields are little-endian.
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Get64(const unsigned char* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

// The copy ends at the first NUL, or after `n` bytes when there is none.
std::string CutAtNul(const unsigned char* p, size_t n) {
  const void* nul = std::memchr(p, 0, n);
  size_t length = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - p) : n;
  return std::string(reinterpret_cast<const char*>(p), length);
}

// The data of the first extra field `id`; nullptr when there is none or
// the fields run past their end.
const unsigned char* FindExtraField(const unsigned char* extra, size_t extra_size, uint16_t id,
                                    size_t* size) {
  size_t pos = 0;
  // Each field has a 4-byte head (id, then data length); pos never passes extra_size, since the
  // check below stops before it could, so the subtraction cannot wrap.
  while (extra_size - pos >= 4) {
    uint16_t field = Get16(extra + pos);
    size_t length = Get16(extra + pos + 2);
    pos += 4;
    // A field whose length runs past the extra data ends the search with nothing found.
    if (length > extra_size - pos) return nullptr;
    if (field == id) {
      *size = length;
      return extra + pos;
    }
    pos += length;
  }
  return nullptr;
}

// The ZIP64 field holds, in this order, those of the uncompressed size,
// compressed size, header offset and disk number whose classic fields are
// at their maximum. False when it is missing or too short for them.
bool ApplyZip64Field(const unsigned char* extra, size_t extra_size, ZipMemberEntry* e) {
  // Example: when only compressed_size is 0xFFFFFFFF, the ZIP64 field's first 8 bytes are that
  // size and nothing else is read from it.
  const bool sizes[3] = {e->uncompressed_size == kMax32, e->compressed_size == kMax32, e->header_offset == kMax32};
  const bool disk = e->disk_start == kMax16;
  if (!sizes[0] && !sizes[1] && !sizes[2] && !disk) return true;
  size_t size = 0;
  const unsigned char* data = FindExtraField(extra, extra_size, kZip64Field, &size);
  if (data == nullptr) return false;
  uint64_t* targets[3] = {&e->uncompressed_size, &e->compressed_size, &e->header_offset};
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (!sizes[i]) continue;
    // Each 8-byte value must fit in what remains of the field, so a short field fails instead of
    // reading past it.
    if (size - pos < 8) return false;
    *targets[i] = Get64(data + pos);
    pos += 8;
  }
  if (disk) {
    if (size - pos < 4) return false;
    e->disk_start = Get32(data + pos);
  }
  return true;
}

// Info-ZIP's Unicode path field: version 1, CRC-32 of the stored name, then
// the name in UTF-8. Used only while its CRC matches the stored name.
bool UnicodePathName(const unsigned char* name, size_t name_size, const unsigned char* extra,
                     size_t extra_size, std::string* out) {
  size_t size = 0;
  const unsigned char* data = FindExtraField(extra, extra_size, kUnicodePathField, &size);
  // A CRC that does not match means the stored name was changed after the field was written, so
  // the field is ignored.
  if (data == nullptr || size < 5 || data[0] != 1 || Get32(data + 1) != crc32_z(0, name, name_size))
    return false;
  *out = CutAtNul(data + 5, size - 5);
  return true;
}

// The NTFS field: 4 reserved bytes, then tagged attributes; tag 1 holds the
// modification, access and creation times.
bool NtfsModificationTime(const unsigned char* extra, size_t extra_size, ZipTimestamp* time) {
  size_t size = 0;
  const unsigned char* data = FindExtraField(extra, extra_size, kNtfsField, &size);
  if (data == nullptr) return false;
  // The first 4 bytes are reserved; the `size >= pos` test keeps a field shorter than that from
  // wrapping the subtraction.
  size_t pos = 4;
  while (size >= pos && size - pos >= 4) {
    uint16_t tag = Get16(data + pos);
    size_t length = Get16(data + pos + 2);
    pos += 4;
    if (length > size - pos) return false;
    if (tag == kNtfsTimesTag && length >= 24) {
      // The 64-bit tick count is assembled from two little-endian 32-bit halves.
      uint64_t ticks = Get32(data + pos) | (static_cast<uint64_t>(Get32(data + pos + 4)) << 32);
      return TimestampFromNtfsTime(ticks, time);
    }
    pos += length;
  }
  return false;
}

// Info-ZIP's "UT" field: a flags byte, then the modification time (when
// flag bit 0 is set) as signed seconds since 1970.
bool ExtendedModificationTime(const unsigned char* extra, size_t extra_size, ZipTimestamp* time) {
  size_t size = 0;
  const unsigned char* data = FindExtraField(extra, extra_size, kExtendedTimestampField, &size);
  if (data == nullptr || size < 5 || (data[0] & 0x01) == 0) return false;
  // The seconds are read as signed, so times before 1970 come out negative.
  time->seconds = static_cast<int32_t>(Get32(data + 1));
  time->nanoseconds = 0;
  return true;
}

}  // namespace

// inflateEnd runs only when inflateInit2 succeeded, which the initialised flag records.
struct ZipReader::InflateState {
  z_stream z{};
  bool initialised = false;
  ~InflateState() {
    if (initialised) inflateEnd(&z);
  }
};

bool ZipMemberEntry::IsFolder() const {
  // Bit 0x10 of the external attributes is the MS-DOS directory attribute; a trailing "/" marks a
  // folder as well.
  return (external_attributes & 0x10) != 0 || (!name.empty() && name.back() == '/');
}

ZipReader::ZipReader(const std::string& path, const ZipFileFunctions& io)
    : path_(path), io_(io) {}

ZipReader::~ZipReader() {
  // The inflate state is dropped before the volume stream is closed.
  inflate_.reset();
  if (stream_ != nullptr) io_.Close(io_.Opaque, stream_);
}

int ZipReader::Open(const std::string& path, const ZipFileFunctions& io,
                    std::unique_ptr<ZipReader>* reader) {
  // The output stays null on every failure; only a reader whose end record was found and whose
  // buffers exist is handed out.
  reader->reset();
  // Write and TestError are not needed for reading, so they may be missing from the table.
  if (path.empty() || !io.Open || !io.Read || !io.Tell || !io.Seek || !io.Close) {
    return kZipBadParameter;
  }
  std::unique_ptr<ZipReader> result(new ZipReader(path, io));
  int r = result->FindEndRecord();
  if (r != kZipOk) return r;
  result->window_.reset(new (std::nothrow) unsigned char[kWindowSize]);
  result->input_.reset(new (std::nothrow) unsigned char[kInputSize]);
  if (!result->window_ || !result->input_) return kZipOutOfMemory;
  *reader = std::move(result);
  return kZipOk;
}

std::string ZipReader::VolumePath(uint32_t disk) const {
  // The final file is reached by the given path; earlier volumes share its base name with ".z01",
  // ".z02" and so on.
  if (disk == this_disk_) return path_;
  size_t slash = path_.rfind('/');
  size_t dot = path_.rfind('.');
  std::string base = path_;
  // The extension is cut only when the last dot is in the file name itself, so a dot in a folder
  // name is kept. Example: "/b/set.zip" and disk 1 give "/b/set.z02".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  char extension[16];
  std::snprintf(extension, sizeof(extension), ".z%02u", disk + 1);
  return base + extension;
}

int ZipReader::SelectVolume(uint32_t disk) {
  // Only one volume stream is open at a time, and asking for the one already open costs nothing.
  if (stream_ != nullptr && disk_ == disk) return kZipOk;
  if (stream_ != nullptr) {
    io_.Close(io_.Opaque, stream_);
    stream_ = nullptr;
  }
  // The final file carries the highest disk number, so anything above it cannot exist.
  if (disk > this_disk_) return kZipBadArchive;
  std::string name = VolumePath(disk);
  stream_ = io_.Open(io_.Opaque, name.c_str(), kZipOpenRead | kZipOpenExisting);
  if (stream_ == nullptr) return kZipIoError;
  disk_ = disk;
  if (io_.Seek(io_.Opaque, stream_, 0, kZipSeekEnd) != 0) return kZipIoError;
  disk_size_ = io_.Tell(io_.Opaque, stream_);
  // Marking the position as the end forces the next ReadAt to seek.
  position_ = disk_size_;
  return kZipOk;
}

int ZipReader::ReadAt(uint32_t disk, uint64_t position, void* buffer, size_t size) {
  int r = SelectVolume(disk);
  if (r != kZipOk) return r;
  // The bounds test is written as subtractions so a huge position or size cannot wrap around.
  if (position > disk_size_ || size > disk_size_ - position) return kZipBadArchive;
  // A read that continues where the last one ended needs no seek, so sequential reads stay cheap.
  if (position != position_) {
    if (position > static_cast<uint64_t>(INT64_MAX) ||
        io_.Seek(io_.Opaque, stream_, static_cast<int64_t>(position), kZipSeekSet) != 0) {
      position_ = UINT64_MAX;
      return kZipIoError;
    }
    position_ = position;
  }
  unsigned char* out = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  while (got < size) {
    size_t n = io_.Read(io_.Opaque, stream_, out + got, size - got);
    // A Read that claims more than was asked is treated like a short read.
    if (n == 0 || n > size - got) break;
    got += n;
  }
  position_ += got;
  if (got != size) {
    // After a failed read the stream's position is unknown, so UINT64_MAX forces a seek before the
    // next one.
    position_ = UINT64_MAX;  // unknown: seek before the next read
    return kZipIoError;
  }
  return kZipOk;
}

int ZipReader::FindEndRecord() {
  // The final file is read as the last volume until its end record tells
  // which disk number it carries.
  this_disk_ = 0;
  int r = SelectVolume(0);
  if (r != kZipOk) return r;
  uint64_t file_size = disk_size_;
  // The end record is 22 bytes followed by a comment of at most 65535, so it lies within the last
  // 65557 bytes.
  size_t tail = static_cast<size_t>(std::min<uint64_t>(file_size, kMaxCommentSize + kEndRecordSize));
  if (tail < kEndRecordSize) return kZipBadArchive;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[tail]);
  if (!buffer) return kZipOutOfMemory;
  r = ReadAt(0, file_size - tail, buffer.get(), tail);
  if (r != kZipOk) return r;

  // Prefer a record whose comment ends exactly at the end of the file.
  size_t found = SIZE_MAX;
  // Two passes over the tail, each from the last possible start backwards: first for a record
  // whose comment ends exactly at the end of the file, then for any record that fits. This keeps
  // signature bytes inside a comment from being taken for the record.
  for (int exact = 1; exact >= 0 && found == SIZE_MAX; --exact) {
    for (size_t i = tail - kEndRecordSize + 1; i-- > 0;) {
      if (Get32(buffer.get() + i) != kEndSignature) continue;
      size_t end = i + kEndRecordSize + Get16(buffer.get() + i + 20);
      if (exact ? end == tail : end <= tail) {
        found = i;
        break;
      }
    }
  }
  if (found == SIZE_MAX) return kZipBadArchive;

  const unsigned char* e = buffer.get() + found;
  // The record's offset in the whole file, which also marks where the central directory must end.
  const uint64_t end_position = file_size - tail + found;
  comment_.assign(reinterpret_cast<const char*>(e + kEndRecordSize), Get16(e + 20));
  // A ZIP64 locator right before the end record points to the record that
  // holds the values the classic one could not.
  if (end_position >= kZip64LocatorSize + kZip64EndSize) {
    unsigned char signature[4];
    if (ReadAt(disk_, end_position - kZip64LocatorSize, signature, sizeof(signature)) == kZipOk &&
        Get32(signature) == kZip64LocatorSignature) {
      return ReadZip64End(end_position);
    }
  }
  uint32_t this_disk = Get16(e + 4);
  uint32_t directory_disk = Get16(e + 6);
  uint64_t total_entries = Get16(e + 10);
  uint64_t directory_size = Get32(e + 12);
  uint64_t directory_offset = Get32(e + 16);

  // Only a central directory that lies wholly in the final file is read.
  if (this_disk != directory_disk) return kZipBadArchive;
  if (directory_offset + directory_size > end_position) return kZipBadArchive;
  this_disk_ = this_disk;
  disk_ = this_disk;  // the open stream is the final file
  // A count of 0xFFFF may be a placeholder, so the walk then stops at the end of the directory
  // instead of by count.
  entry_count_ = total_entries == kMax16 ? kUnknownEntryCount : total_entries;
  directory_size_ = directory_size;
  // The difference between where the directory should end and where the end record sits is the
  // number of bytes that precede the archive. Example: directory offset 1000, size 200, end record
  // at 1500 give shift 300, so the directory is read from 1300.
  shift_ = end_position - directory_offset - directory_size;
  directory_offset_ = directory_offset + shift_;
  return kZipOk;
}

// Reads the ZIP64 locator that ends at `end_position` and the ZIP64 end
// record it points to. The record is looked for where the locator says and,
// for an archive with bytes before it, right before the locator.
int ZipReader::ReadZip64End(uint64_t end_position) {
  const uint64_t locator_position = end_position - kZip64LocatorSize;
  unsigned char locator[kZip64LocatorSize];
  int r = ReadAt(disk_, locator_position, locator, sizeof(locator));
  if (r != kZipOk) return r;
  if (Get32(locator) != kZip64LocatorSignature) return kZipBadArchive;
  unsigned char record[kZip64EndSize];
  uint64_t record_position = Get64(locator + 8);
  // The recorded position must leave room for the whole record before the locator; when it does
  // not, or no record is found there, the place right before the locator is tried, which covers an
  // archive with bytes before it.
  if (record_position > locator_position - kZip64EndSize ||
      ReadAt(disk_, record_position, record, sizeof(record)) != kZipOk ||
      Get32(record) != kZip64EndSignature) {
    record_position = locator_position - kZip64EndSize;
    r = ReadAt(disk_, record_position, record, sizeof(record));
    if (r != kZipOk) return r;
    if (Get32(record) != kZip64EndSignature) return kZipBadArchive;
  }
  const uint32_t this_disk = Get32(record + 16);
  const uint32_t directory_disk = Get32(record + 20);
  const uint64_t total_entries = Get64(record + 32);
  const uint64_t directory_size = Get64(record + 40);
  const uint64_t directory_offset = Get64(record + 48);
  // The directory must lie wholly before the ZIP64 end record; the comparisons are arranged so
  // they cannot wrap.
  if (this_disk != directory_disk || directory_size > record_position ||
      directory_offset > record_position - directory_size) {
    return kZipBadArchive;
  }
  // Every central record takes at least its fixed part.
  if (total_entries > directory_size / kCentralHeaderSize) return kZipBadArchive;
  this_disk_ = this_disk;
  disk_ = this_disk;
  entry_count_ = total_entries;
  directory_size_ = directory_size;
  shift_ = record_position - directory_offset - directory_size;
  directory_offset_ = directory_offset + shift_;
  return kZipOk;
}

int ZipReader::LoadEntry(uint64_t offset, size_t* length) {
  // The window caches a stretch of the central directory; offsets here are relative to the
  // directory's start, and a request outside the cached stretch refills it from `at`.
  auto ensure = [this](uint64_t at, size_t size) -> int {
    if (at >= window_offset_ && at - window_offset_ <= window_fill_ &&
        size <= window_fill_ - (at - window_offset_)) {
      return kZipOk;
    }
    // The refill is capped at what is left of the directory, so it never reads past its end.
    size_t fill = static_cast<size_t>(std::min<uint64_t>(kWindowSize, directory_size_ - at));
    // The window is emptied before the read so a failed read leaves nothing stale behind.
    window_fill_ = 0;
    int r = ReadAt(this_disk_, directory_offset_ + at, window_.get(), fill);
    if (r != kZipOk) return r;
    window_offset_ = at;
    window_fill_ = fill;
    return kZipOk;
  };
  // At least the 46-byte fixed part must be left in the directory.
  if (offset > directory_size_ || directory_size_ - offset < kCentralHeaderSize) {
    return kZipBadArchive;
  }
  int r = ensure(offset, kCentralHeaderSize);
  if (r != kZipOk) return r;
  const unsigned char* p = window_.get() + (offset - window_offset_);
  if (Get32(p) != kCentralHeaderSignature) return kZipBadArchive;
  // The record's length is its fixed part plus the name, extra and comment lengths; at most 46 + 3
  // * 65535 bytes, it always fits the window, so the second ensure can cover it.
  size_t record = kCentralHeaderSize + Get16(p + 28) + Get16(p + 30) + Get16(p + 32);
  if (record > directory_size_ - offset) return kZipBadArchive;
  r = ensure(offset, record);
  if (r != kZipOk) return r;
  *length = record;
  return kZipOk;
}

int ZipReader::ParseCurrent(ZipMemberEntry* entry, size_t* record_length) {
  // Parsing needs a current member, which GoToFirstMember sets up.
  if (!positioned_) return kZipBadParameter;
  size_t length = 0;
  int r = LoadEntry(entry_offset_, &length);
  if (r != kZipOk) return r;
  const unsigned char* p = window_.get() + (entry_offset_ - window_offset_);
  size_t name_size = Get16(p + 28);
  size_t extra_size = Get16(p + 30);
  const unsigned char* name = p + kCentralHeaderSize;
  const unsigned char* extra = name + name_size;

  ZipMemberEntry e;
  e.flags = Get16(p + 8);
  e.method = Get16(p + 10);
  e.dos_time = Get32(p + 12);
  e.time = LocalTimeFromDosTime(e.dos_time);
  e.crc = Get32(p + 16);
  e.compressed_size = Get32(p + 20);
  e.uncompressed_size = Get32(p + 24);
  e.disk_start = Get16(p + 34);
  e.internal_attributes = Get16(p + 36);
  e.external_attributes = Get32(p + 38);
  e.header_offset = Get32(p + 42);
  // A ZIP64 field is applied before the sizes and offset are used, and a missing or short one
  // makes the record damaged.
  if (!ApplyZip64Field(extra, extra_size, &e)) return kZipBadArchive;
  // A name flagged as UTF-8 is taken as stored; otherwise a matching Unicode path field wins, and
  // failing that the stored bytes are used.
  if (e.flags & kFlagUtf8) {
    e.name = CutAtNul(name, name_size);
  } else if (!UnicodePathName(name, name_size, extra, extra_size, &e.name)) {
    // Unix archivers store a file name's bytes as they are; MS-DOS and
    // Windows ones their OEM code page.
    e.name = CutAtNul(name, name_size);
    // Byte 5 is the upper byte of "version made by"; names from any host but Unix are converted
    // from code page 437.
    if (p[5] != kHostUnix) e.name = Cp437ToUtf8(e.name);
  }
  // An NTFS time is preferred over a "UT" time; with neither, the exact time and its step are left
  // as they were.
  if (NtfsModificationTime(extra, extra_size, &e.exact_time)) {
    e.exact_time_step = kNtfsStep;
  } else if (ExtendedModificationTime(extra, extra_size, &e.exact_time)) {
    e.exact_time_step = kSecondStep;
  }
  *entry = std::move(e);
  *record_length = length;
  // The entry is filled even when its name is refused, so callers can still report the name.
  return IsSafeMemberName(entry->name) ? kZipOk : kZipUnsafeName;
}

int ZipReader::GoToFirstMember() {
  if (member_open_) CloseMember();
  entry_offset_ = 0;
  entry_index_ = 0;
  // An empty directory, or a count of zero, ends the list at once.
  positioned_ = entry_count_ != 0 && directory_size_ != 0;
  return positioned_ ? kZipOk : kZipEndOfList;
}

int ZipReader::GoToNextMember() {
  if (member_open_) CloseMember();
  if (!positioned_) return kZipEndOfList;
  size_t length = 0;
  // The current record is loaded again only to learn its length, which is how far the next record
  // lies.
  int r = LoadEntry(entry_offset_, &length);
  if (r != kZipOk) {
    positioned_ = false;
    return r;
  }
  entry_offset_ += length;
  ++entry_index_;
  // With an unknown count the walk ends at the directory's end; otherwise it ends after the
  // counted number of records.
  bool end = entry_count_ == kUnknownEntryCount ? entry_offset_ >= directory_size_
                                                : entry_index_ >= entry_count_;
  if (end) {
    positioned_ = false;
    return kZipEndOfList;
  }
  return kZipOk;
}

int ZipReader::GetMemberInfo(ZipMemberEntry* entry) {
  size_t length = 0;
  return ParseCurrent(entry, &length);
}

int ZipReader::OpenMember() {
  if (member_open_) CloseMember();
  ZipMemberEntry e;
  size_t length = 0;
  int r = ParseCurrent(&e, &length);
  if (r != kZipOk) return r;
  // Encrypted members and methods other than stored (0) and deflate (8) are refused as
  // unsupported.
  if ((e.flags & kFlagEncrypted) != 0) return kZipBadParameter;
  if (e.method != 0 && e.method != Z_DEFLATED) return kZipBadParameter;
  // A stored member's data is its content, so the two sizes must agree.
  if (e.method == 0 && e.compressed_size != e.uncompressed_size) return kZipBadArchive;
  if (e.disk_start > this_disk_) return kZipBadArchive;

  // Only offsets on the final file are corrected by shift_; earlier volumes are read as they are.
  uint64_t header = e.header_offset + (e.disk_start == this_disk_ ? shift_ : 0);
  unsigned char local[kLocalHeaderSize];
  r = ReadAt(e.disk_start, header, local, sizeof(local));
  if (r != kZipOk) return r;
  uint16_t local_flags = Get16(local + 6);
  if (Get32(local) != kLocalHeaderSignature || Get16(local + 8) != e.method) return kZipBadArchive;
  // A ZIP64 local header keeps its sizes in its ZIP64 field; the central
  // record is the authority for them.
  const bool local_zip64 = Get32(local + 18) == kMax32 && Get32(local + 22) == kMax32;
  // When neither header sets the data-descriptor flag, the local header's CRC and, unless it
  // defers to ZIP64, its sizes must match the central record.
  if (((local_flags | e.flags) & kFlagDescriptor) == 0 &&
      (Get32(local + 14) != e.crc ||
       (!local_zip64 && (Get32(local + 18) != e.compressed_size || Get32(local + 22) != e.uncompressed_size)))) {
    return kZipBadArchive;
  }
  // The data follows the local header's own name and extra fields, whose lengths may differ from
  // the central record's.
  uint64_t data = header + kLocalHeaderSize + Get16(local + 26) + Get16(local + 28);
  if (data > disk_size_) return kZipBadArchive;
  // In the final file, member data lies before the central directory.
  if (e.disk_start == this_disk_ &&
      (data > directory_offset_ || e.compressed_size > directory_offset_ - data)) {
    return kZipBadArchive;
  }

  inflate_.reset();
  if (e.method == Z_DEFLATED) {
    auto state = std::make_unique<InflateState>();
    // Negative window bits select raw deflate data, without a zlib header, as ZIP stores it.
    int z = inflateInit2(&state->z, -MAX_WBITS);
    if (z != Z_OK) return z == Z_MEM_ERROR ? kZipOutOfMemory : kZipBadParameter;
    state->initialised = true;
    inflate_ = std::move(state);
  }
  member_method_ = e.method;
  member_disk_ = e.disk_start;
  member_position_ = data;
  expected_crc_ = e.crc;
  crc_ = 0;
  compressed_left_ = e.compressed_size;
  uncompressed_left_ = e.uncompressed_size;
  stream_end_ = false;
  input_pos_ = 0;
  input_fill_ = 0;
  member_open_ = true;
  return kZipOk;
}

int ZipReader::RefillInput() {
  input_pos_ = 0;
  input_fill_ = 0;
  // The input buffer is emptied first, so when nothing is left to read it stays empty.
  while (compressed_left_ > 0) {
    int r = SelectVolume(member_disk_);
    if (r != kZipOk) return r;
    uint64_t available = disk_size_ > member_position_ ? disk_size_ - member_position_ : 0;
    if (available == 0) {
      // The member goes on in the next volume; the final file has none.
      if (member_disk_ >= this_disk_) return kZipBadArchive;
      ++member_disk_;
      member_position_ = 0;
      continue;
    }
    // A chunk never passes the member's remaining compressed bytes or the end of the current
    // volume.
    size_t n = static_cast<size_t>(std::min<uint64_t>({kInputSize, compressed_left_, available}));
    r = ReadAt(member_disk_, member_position_, input_.get(), n);
    if (r != kZipOk) return r;
    member_position_ += n;
    compressed_left_ -= n;
    input_fill_ = n;
    return kZipOk;
  }
  return kZipOk;
}

// Returns the number of bytes produced, 0 at the member's end, or a negative code on failure.
int64_t ZipReader::ReadMember(void* buffer, size_t size) {
  if (!member_open_ || buffer == nullptr) return kZipBadParameter;
  if (size == 0) return 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  // Capping the request at 1 GiB keeps it within zlib's unsigned int counts.
  size = std::min<size_t>(size, 1u << 30);
  while (true) {
    if (input_pos_ == input_fill_ && compressed_left_ > 0) {
      int r = RefillInput();
      if (r != kZipOk) return r;
    }
    size_t available = input_fill_ - input_pos_;
    if (member_method_ == 0) {
      if (uncompressed_left_ == 0) return 0;
      // Input ran out while stored bytes remain, so the data is cut short.
      if (available == 0) return kZipBadArchive;
      size_t n = static_cast<size_t>(std::min<uint64_t>({size, available, uncompressed_left_}));
      std::memcpy(out, input_.get() + input_pos_, n);
      input_pos_ += n;
      uncompressed_left_ -= n;
      crc_ = static_cast<uint32_t>(crc32_z(crc_, out, n));
      return static_cast<int64_t>(n);
    }
    if (stream_end_) return 0;
    z_stream& z = inflate_->z;
    z.next_in = input_.get() + input_pos_;
    z.avail_in = static_cast<uInt>(available);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(size);
    int ret = inflate(&z, Z_SYNC_FLUSH);
    size_t consumed = available - z.avail_in;
    size_t produced = size - z.avail_out;
    input_pos_ += consumed;
    // Producing more than the declared size marks the member as damaged.
    if (produced > uncompressed_left_) return kZipBadArchive;
    uncompressed_left_ -= produced;
    crc_ = static_cast<uint32_t>(crc32_z(crc_, out, produced));
    if (ret == Z_STREAM_END) {
      stream_end_ = true;
      // The deflate stream may end only when exactly the declared size has been produced.
      if (uncompressed_left_ != 0) return kZipBadArchive;
      return static_cast<int64_t>(produced);
    }
    if (ret == Z_NEED_DICT) return kZipBadArchive;
    // Z_BUF_ERROR only means no progress was possible and is handled below; other negative zlib
    // codes are passed on.
    if (ret != Z_OK && ret != Z_BUF_ERROR) return ret < 0 ? ret : kZipBadArchive;
    if (produced > 0) return static_cast<int64_t>(produced);
    // No output: more input is needed; without any left the data is cut short.
    if (input_pos_ == input_fill_ && compressed_left_ == 0) return kZipBadArchive;
    // Input left but none taken and nothing produced would loop forever, so it is treated as
    // damage.
    if (consumed == 0 && input_pos_ != input_fill_) return kZipBadArchive;
  }
}

int ZipReader::ReadRawMember(std::string* data, uint64_t limit) {
  if (!member_open_ || data == nullptr) return kZipBadParameter;
  // The whole compressed data must fit the caller's limit before any of it is read.
  if (compressed_left_ > limit) return kZipBadParameter;
  int r = ReadRawPiece(data, static_cast<size_t>(compressed_left_));
  // The member is closed here without any CRC check, since no data was inflated.
  member_open_ = false;
  inflate_.reset();
  return r;
}

int ZipReader::ReadRawPiece(std::string* piece, size_t size) {
  if (!member_open_ || piece == nullptr) return kZipBadParameter;
  piece->clear();
  // The reservation is bounded by what is actually left of the member, so a huge `size` does not
  // allocate needlessly.
  piece->reserve(static_cast<size_t>(std::min<uint64_t>(size, compressed_left_ + (input_fill_ - input_pos_))));
  // Bytes already in the input buffer are handed out first; fewer than `size` come back only at
  // the member's end.
  while (piece->size() < size) {
    if (input_pos_ == input_fill_) {
      if (compressed_left_ == 0) break;
      int r = RefillInput();
      if (r != kZipOk) return r;
      if (input_fill_ == 0) break;
    }
    const size_t take = std::min(input_fill_ - input_pos_, size - piece->size());
    piece->append(reinterpret_cast<const char*>(input_.get()) + input_pos_, take);
    input_pos_ += take;
  }
  return kZipOk;
}

int ZipReader::CloseMember() {
  if (!member_open_) return kZipBadParameter;
  member_open_ = false;
  inflate_.reset();
  // The CRC is compared only when every uncompressed byte was read, so closing a member early is
  // not an error.
  if (uncompressed_left_ == 0 && crc_ != expected_crc_) return kZipCrcMismatch;
  return kZipOk;
}

}  // namespace stowline
