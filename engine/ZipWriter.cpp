#include "engine/ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "engine/ZipMemberName.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kVersion = 20;       // 2.0 needed to extract
constexpr uint16_t kVersionZip64 = 45;  // 4.5: ZIP64 records
constexpr uint16_t kZip64Field = 0x0001;
// Made by version 2.0 on a Unix host. Info-ZIP's unzip reads the names of
// MS-DOS-made members as code page 437 even when they carry the UTF-8 flag,
// so a Linux restore with unzip would garble every non-ASCII name. Unix
// readers also take a name without the UTF-8 flag as the bytes it is.
constexpr uint16_t kVersionMadeBy = (3 << 8) | 20;

// The Windows attribute bits the engine speaks stay in the low word; Unix
// tools take the file type and permissions from the high word. A caller that
// knows the file's Unix mode passes it in the high word; otherwise one is
// derived from the Windows bits.
uint32_t ExternalAttributes(uint32_t attributes) {
  if ((attributes >> 16) != 0) return attributes;
  uint32_t mode = (attributes & 0x10) ? 0040755 : (attributes & 0x01) ? 0100444 : 0100644;
  return (mode << 16) | (attributes & 0xFFFF);
}
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kExtendedTimestampField = 0x5455;  // Info-ZIP "UT"
constexpr uint8_t kExtendedTimestampModification = 0x01;
constexpr uint16_t kNtfsField = 0x000a;
constexpr uint16_t kNtfsTimesTag = 0x0001;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr size_t kOutputSize = 1 << 16;
constexpr uint64_t kDefaultVolumeThreshold = 0x40000000;
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint64_t kMax16 = 0xFFFFu;
// A value at its field's maximum means "see the ZIP64 record" to a reader.
bool Overflows32(uint64_t value) { return value >= kMax32; }
bool Overflows16(uint64_t value) { return value >= kMax16; }

std::atomic<uint64_t> volume_threshold{kDefaultVolumeThreshold};

void Put16(std::string& out, uint64_t value) {
  uint32_t v = value > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(value);
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint64_t value) {
  uint32_t v = value > kMax32 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Put64(std::string& out, uint64_t value) {
  Put32(out, value & 0xFFFFFFFFu);
  Put32(out, value >> 32);
}

// The time fields of a member: "UT" with the modification time alone (the
// same in both headers), then NTFS with its three times.
std::string TimeFields(const std::optional<ZipMemberTimes>& times) {
  std::string extra;
  if (!times) return extra;
  const int64_t modified = times->modification.seconds;
  if (modified >= INT32_MIN && modified <= INT32_MAX) {
    Put16(extra, kExtendedTimestampField);
    Put16(extra, 5);
    extra.push_back(static_cast<char>(kExtendedTimestampModification));
    Put32(extra, static_cast<uint32_t>(static_cast<int32_t>(modified)));
  }
  uint64_t ticks[3] = {};
  if (NtfsTimeFromTimestamp(times->modification, &ticks[0])) {
    // 0 stands for a time NTFS cannot express.
    if (!NtfsTimeFromTimestamp(times->access, &ticks[1])) ticks[1] = 0;
    if (!NtfsTimeFromTimestamp(times->creation, &ticks[2])) ticks[2] = 0;
    Put16(extra, kNtfsField);
    Put16(extra, 32);
    Put32(extra, 0);  // reserved
    Put16(extra, kNtfsTimesTag);
    Put16(extra, 24);
    for (uint64_t t : ticks) Put64(extra, t);
  }
  return extra;
}

uint16_t LevelFlags(int level) {
  if (level == 8 || level == 9) return 0x0002;
  if (level == 2) return 0x0004;
  if (level == 1) return 0x0006;
  return 0;
}

}  // namespace

struct ZipWriter::DeflateState {
  z_stream z{};
  bool initialised = false;
  ~DeflateState() {
    if (initialised) deflateEnd(&z);
  }
};

uint64_t ZipWriter::VolumeThreshold() { return volume_threshold.load(); }

void ZipWriter::SetVolumeThresholdForTesting(uint64_t bytes) {
  volume_threshold.store(bytes == 0 ? kDefaultVolumeThreshold : bytes);
}

ZipWriter::ZipWriter(const std::string& path, const ZipFileFunctions& io, bool sequential)
    : path_(path), io_(io), sequential_(sequential), out_(new unsigned char[kOutputSize]) {}

ZipWriter::~ZipWriter() {
  if (stream_ != nullptr) io_.Close(io_.Opaque, stream_);
}

int ZipWriter::Create(const std::string& path, const ZipFileFunctions& io, bool sequential,
                      std::unique_ptr<ZipWriter>* writer) {
  writer->reset();
  if (path.empty() || !io.Open || !io.Write || !io.Tell || !io.Close ||
      (!sequential && !io.Seek)) {
    return kZipBadParameter;
  }
  std::unique_ptr<ZipWriter> result(new ZipWriter(path, io, sequential));
  result->stream_ = io.Open(io.Opaque, path.c_str(), kZipOpenCreateForWrite);
  if (result->stream_ == nullptr) return kZipIoError;
  *writer = std::move(result);
  return kZipOk;
}

int ZipWriter::Fail(int result) {
  if (failure_ == kZipOk) failure_ = result;
  return result;
}

uint64_t ZipWriter::VolumeBytes() const {
  if (stream_ == nullptr) return out_fill_;
  return io_.Tell(io_.Opaque, stream_) + out_fill_;
}

int ZipWriter::Flush() {
  if (out_fill_ == 0) return kZipOk;
  if (stream_ == nullptr) return Fail(kZipIoError);
  size_t written = io_.Write(io_.Opaque, stream_, out_.get(), out_fill_);
  if (written != out_fill_) return Fail(kZipIoError);
  out_fill_ = 0;
  return kZipOk;
}

int ZipWriter::Emit(const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    size_t n = std::min(size, kOutputSize - out_fill_);
    std::memcpy(out_.get() + out_fill_, p, n);
    out_fill_ += n;
    p += n;
    size -= n;
    if (out_fill_ == kOutputSize) {
      int r = Flush();
      if (r != kZipOk) return r;
    }
  }
  return kZipOk;
}

int ZipWriter::AddFolder(std::string_view name, const ZipLocalTime& time, uint32_t attributes,
                         const std::optional<ZipMemberTimes>& exact) {
  std::string folder(name);
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  int r = OpenMember(folder, time, attributes | kAttributeDirectory, kZipStored, 0, exact);
  if (r != kZipOk) return r;
  return CloseMember();
}

int ZipWriter::OpenMember(std::string_view name, const ZipLocalTime& time, uint32_t attributes,
                          int method, int level, const std::optional<ZipMemberTimes>& exact,
                          uint64_t size_hint) {
  if (closed_) return kZipBadParameter;
  if (failure_ != kZipOk) return failure_;
  if (member_open_) {
    int r = CloseMember();
    if (r != kZipOk) return r;
  }
  if (method != kZipStored && method != kZipDeflated) return kZipBadParameter;
  if (name.size() > kMaxNameBytes) return kZipBadName;
  if (!IsSafeMemberName(name)) return kZipUnsafeName;
  if (stream_ == nullptr) return kZipBadParameter;

  if (level < -1 || level > 9) return kZipBadParameter;
  // zlib's state is made when data comes through WriteMember: members whose
  // data arrives compressed never need it.
  deflate_.reset();
  level_ = level;

  name_.assign(name);
  method_ = static_cast<uint16_t>(method);
  // A Linux file name is bytes: one that is not UTF-8 goes without the flag,
  // which would make strict readers refuse the whole archive.
  const uint16_t encoding = IsValidUtf8(name_) ? kFlagUtf8 : 0;
  flags_ = static_cast<uint16_t>(encoding | LevelFlags(level) | (sequential_ ? kFlagDescriptor : 0));
  dos_time_ = DosTimeFromLocalTime(time);
  extra_ = TimeFields(exact);
  attributes_ = attributes;
  header_offset_ = VolumeBytes();
  header_volume_ = volume_;
  zip64_local_ = size_hint >= kZip64Hint;
  pieces_ = false;
  text_ = false;
  crc_ = 0;
  compressed_ = 0;
  uncompressed_ = 0;

  // A ZIP64 local header leaves its sizes to its ZIP64 field (zero until
  // known) and says so with the maximum in the classic fields.
  std::string local_extra;
  if (zip64_local_) {
    Put16(local_extra, kZip64Field);
    Put16(local_extra, 16);
    Put64(local_extra, 0);
    Put64(local_extra, 0);
  }
  local_extra += extra_;
  std::string header;
  header.reserve(30 + name_.size() + local_extra.size());
  Put32(header, kLocalHeaderSignature);
  Put16(header, zip64_local_ ? kVersionZip64 : kVersion);
  Put16(header, flags_);
  Put16(header, method_);
  Put32(header, dos_time_);
  Put32(header, 0);  // CRC-32, sizes: in the data descriptor or patched later
  Put32(header, zip64_local_ ? kMax32 : 0);
  Put32(header, zip64_local_ ? kMax32 : 0);
  Put16(header, name_.size());
  Put16(header, local_extra.size());
  header += name_;
  header += local_extra;
  int r = Emit(header.data(), header.size());
  if (r != kZipOk) {
    deflate_.reset();
    return r;
  }
  member_open_ = true;
  return kZipOk;
}

int ZipWriter::Deflate(int flush) {
  z_stream& z = deflate_->z;
  while (true) {
    z.next_out = out_.get() + out_fill_;
    z.avail_out = static_cast<uInt>(kOutputSize - out_fill_);
    int ret = deflate(&z, flush);
    size_t produced = (kOutputSize - out_fill_) - z.avail_out;
    out_fill_ += produced;
    compressed_ += produced;
    if (ret == Z_STREAM_ERROR) return Fail(kZipBadParameter);
    if (out_fill_ == kOutputSize) {
      int r = Flush();
      if (r != kZipOk) return r;
    }
    if (flush == Z_FINISH) {
      if (ret == Z_STREAM_END) return kZipOk;
      continue;
    }
    // Z_NO_FLUSH: done once the input is consumed and output space remained.
    if (z.avail_in == 0 && z.avail_out > 0) return kZipOk;
  }
}

uint64_t ZipWriter::MemberLimit() const { return zip64_local_ ? UINT64_MAX / 2 : kZip64Hint; }

int ZipWriter::StartDeflate() {
  if (deflate_) return kZipOk;
  auto state = std::make_unique<DeflateState>();
  int z = deflateInit2(&state->z, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (z != Z_OK) return z == Z_MEM_ERROR ? kZipOutOfMemory : kZipBadParameter;
  state->initialised = true;
  deflate_ = std::move(state);
  return kZipOk;
}

int ZipWriter::WriteMember(const void* data, size_t size) {
  if (!member_open_ || pieces_) return kZipBadParameter;
  if (failure_ != kZipOk) return failure_;
  if (size == 0) return kZipOk;
  // A member that outgrows what its local header announced cannot be described.
  if (uncompressed_ + size > MemberLimit()) return Fail(kZipBadParameter);
  if (method_ == kZipDeflated) {
    int r = StartDeflate();
    if (r != kZipOk) return r;
  }
  const unsigned char* p = static_cast<const unsigned char*>(data);
  crc_ = static_cast<uint32_t>(crc32_z(crc_, p, size));
  uncompressed_ += size;
  if (method_ == kZipStored) {
    compressed_ += size;
    return Emit(p, size);
  }
  while (size > 0) {
    size_t n = std::min<size_t>(size, 1u << 30);
    deflate_->z.next_in = const_cast<unsigned char*>(p);
    deflate_->z.avail_in = static_cast<uInt>(n);
    int r = Deflate(Z_NO_FLUSH);
    if (r != kZipOk) return r;
    p += n;
    size -= n;
  }
  if (!zip64_local_ && Overflows32(compressed_)) return Fail(kZipBadParameter);
  return kZipOk;
}

int ZipWriter::WritePiece(const void* data, size_t size, uint64_t raw_size, uint32_t raw_crc, bool text) {
  if (!member_open_ || method_ != kZipDeflated || (!pieces_ && uncompressed_ != 0)) return kZipBadParameter;
  if (failure_ != kZipOk) return failure_;
  if (uncompressed_ + raw_size > MemberLimit()) return Fail(kZipBadParameter);
  if (!pieces_) {
    pieces_ = true;
    text_ = text;
  }
  crc_ = static_cast<uint32_t>(crc32_combine64(crc_, raw_crc, static_cast<z_off64_t>(raw_size)));
  uncompressed_ += raw_size;
  compressed_ += size;
  int r = Emit(data, size);
  if (r != kZipOk) return r;
  if (!zip64_local_ && Overflows32(compressed_)) return Fail(kZipBadParameter);
  return kZipOk;
}

int ZipWriter::FinishMember() {
  uint16_t internal = 0;
  if (method_ == kZipDeflated && !pieces_) {
    int r = StartDeflate();  // an empty member still needs its final block
    if (r != kZipOk) return r;
    deflate_->z.next_in = nullptr;
    deflate_->z.avail_in = 0;
    r = Deflate(Z_FINISH);
    if (r != kZipOk) return r;
    if (deflate_->z.data_type == Z_TEXT) internal = 1;
    deflate_.reset();
  } else if (pieces_ && text_) {
    internal = 1;
  }
  if (!zip64_local_ && Overflows32(compressed_)) return Fail(kZipBadParameter);

  if (sequential_) {
    std::string descriptor;
    Put32(descriptor, crc_);
    if (zip64_local_) {
      Put64(descriptor, compressed_);
      Put64(descriptor, uncompressed_);
    } else {
      Put32(descriptor, compressed_);
      Put32(descriptor, uncompressed_);
    }
    int r = Emit(descriptor.data(), descriptor.size());
    if (r != kZipOk) return r;
  } else {
    // The header can only be patched while it is in the open volume.
    if (header_volume_ != volume_) return Fail(kZipBadParameter);
    int r = Flush();
    if (r != kZipOk) return r;
    uint64_t end = io_.Tell(io_.Opaque, stream_);
    auto patch_at = [this](uint64_t offset, const std::string& bytes) {
      return io_.Seek(io_.Opaque, stream_, static_cast<int64_t>(offset), kZipSeekSet) == 0 &&
             io_.Write(io_.Opaque, stream_, bytes.data(), bytes.size()) == bytes.size();
    };
    std::string patch;
    Put32(patch, crc_);
    if (!zip64_local_) {
      Put32(patch, compressed_);
      Put32(patch, uncompressed_);
    }
    bool ok = patch_at(header_offset_ + 14, patch);
    if (ok && zip64_local_) {
      std::string sizes;
      Put64(sizes, uncompressed_);
      Put64(sizes, compressed_);
      ok = patch_at(header_offset_ + 30 + name_.size() + 4, sizes);
    }
    if (!ok || io_.Seek(io_.Opaque, stream_, static_cast<int64_t>(end), kZipSeekSet) != 0) {
      return Fail(kZipIoError);
    }
  }
  return AppendCentralRecord(internal);
}

// The member's central record. Values that outgrow their fields go into a
// ZIP64 field, in the order the format fixes, and only those.
int ZipWriter::AppendCentralRecord(uint16_t internal) {
  std::string zip64;
  if (Overflows32(uncompressed_)) Put64(zip64, uncompressed_);
  if (Overflows32(compressed_)) Put64(zip64, compressed_);
  if (Overflows32(header_offset_)) Put64(zip64, header_offset_);
  if (Overflows16(header_volume_)) Put32(zip64, header_volume_);
  std::string extra;
  if (!zip64.empty()) {
    Put16(extra, kZip64Field);
    Put16(extra, zip64.size());
    extra += zip64;
  }
  extra += extra_;

  std::string c;
  c.reserve(46 + name_.size() + extra.size());
  Put32(c, kCentralHeaderSignature);
  Put16(c, kVersionMadeBy);
  Put16(c, zip64.empty() && !zip64_local_ ? kVersion : kVersionZip64);
  Put16(c, flags_);
  Put16(c, method_);
  Put32(c, dos_time_);
  Put32(c, crc_);
  Put32(c, compressed_);
  Put32(c, uncompressed_);
  Put16(c, name_.size());
  Put16(c, extra.size());
  Put16(c, 0);  // comment
  Put16(c, header_volume_);
  Put16(c, internal);
  Put32(c, ExternalAttributes(attributes_));
  Put32(c, header_offset_);
  c += name_;
  c += extra;
  if (!central_.Append(c.data(), c.size())) return Fail(kZipIoError);
  ++member_count_;
  return kZipOk;
}

int ZipWriter::CloseMember() {
  if (!member_open_) return kZipBadParameter;
  member_open_ = false;
  if (failure_ != kZipOk) {
    deflate_.reset();
    return failure_;
  }
  int r = FinishMember();
  deflate_.reset();
  return r;
}

int ZipWriter::CloseVolume() {
  if (closed_ || stream_ == nullptr) return kZipBadParameter;
  int r = failure_ != kZipOk ? failure_ : Flush();
  if (io_.Close(io_.Opaque, stream_) != 0 && r == kZipOk) r = Fail(kZipIoError);
  stream_ = nullptr;
  if (r == kZipOk) ++volume_;
  return r;
}

int ZipWriter::OpenNextVolume() {
  if (closed_ || stream_ != nullptr) return kZipBadParameter;
  if (failure_ != kZipOk) return failure_;
  stream_ = io_.Open(io_.Opaque, path_.c_str(), kZipOpenCreateForWrite);
  return stream_ != nullptr ? kZipOk : Fail(kZipIoError);
}

// The end record, preceded by the ZIP64 end record and its locator when a
// count, size, offset or volume number outgrows the classic record's field.
std::string ZipWriter::EndRecords(uint64_t directory_offset, std::string_view comment) const {
  const uint64_t directory_size = central_.Size();
  std::string end;
  if (Overflows16(member_count_) || Overflows16(volume_) || Overflows32(directory_size) ||
      Overflows32(directory_offset)) {
    const uint64_t zip64_offset = directory_offset + directory_size;
    Put32(end, kZip64EndSignature);
    Put64(end, 44);  // size of the rest of the record
    Put16(end, kVersionMadeBy);
    Put16(end, kVersionZip64);
    Put32(end, volume_);
    Put32(end, volume_);
    Put64(end, member_count_);
    Put64(end, member_count_);
    Put64(end, directory_size);
    Put64(end, directory_offset);
    Put32(end, kZip64LocatorSignature);
    Put32(end, volume_);
    Put64(end, zip64_offset);
    Put32(end, static_cast<uint64_t>(volume_) + 1);
  }
  Put32(end, kEndSignature);
  Put16(end, volume_);
  Put16(end, volume_);
  Put16(end, member_count_);
  Put16(end, member_count_);
  Put32(end, directory_size);
  Put32(end, directory_offset);
  Put16(end, comment.size());
  end += comment;
  return end;
}

int ZipWriter::Close(std::string_view comment) {
  if (closed_) return kZipBadParameter;
  int r = kZipOk;
  if (member_open_) r = CloseMember();
  if (r == kZipOk && failure_ != kZipOk) r = failure_;
  if (r == kZipOk && stream_ == nullptr) r = kZipBadParameter;
  if (r == kZipOk && comment.size() > 0xFFFF) r = kZipBadParameter;
  if (r == kZipOk) {
    std::string end = EndRecords(VolumeBytes(), comment);
    if (!central_.ForEach([this](const char* p, size_t n) { return Emit(p, n) == kZipOk; })) {
      r = failure_ != kZipOk ? failure_ : Fail(kZipIoError);
    }
    if (r == kZipOk) r = Emit(end.data(), end.size());
    if (r == kZipOk) r = Flush();
  }
  if (stream_ != nullptr) {
    if (io_.Close(io_.Opaque, stream_) != 0 && r == kZipOk) r = kZipIoError;
    stream_ = nullptr;
  }
  closed_ = true;
  central_.Clear();
  return r;
}

}  // namespace stowline
