#include "engine/ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "engine/ZipMemberName.h"

namespace stowline {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kVersion = 20;  // 2.0 needed to extract
// Made by version 2.0 on a Unix host. Info-ZIP's unzip reads the names of
// MS-DOS-made members as code page 437 even when they carry the UTF-8 flag,
// so a Linux restore with unzip would garble every non-ASCII name.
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
constexpr size_t kMaxNameBytes = 779;  // names are kept below 780 bytes with a terminator
constexpr uint64_t kDefaultVolumeThreshold = 0x40000000;
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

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
                          int method, int level, const std::optional<ZipMemberTimes>& exact) {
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

  if (method == kZipDeflated) {
    auto state = std::make_unique<DeflateState>();
    int z = deflateInit2(&state->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (z != Z_OK) return z == Z_MEM_ERROR ? kZipOutOfMemory : kZipBadParameter;
    state->initialised = true;
    deflate_ = std::move(state);
  } else {
    deflate_.reset();
  }

  name_.assign(name);
  method_ = static_cast<uint16_t>(method);
  flags_ = static_cast<uint16_t>(kFlagUtf8 | LevelFlags(level) | (sequential_ ? kFlagDescriptor : 0));
  dos_time_ = DosTimeFromLocalTime(time);
  extra_ = TimeFields(exact);
  attributes_ = attributes;
  header_offset_ = VolumeBytes();
  header_volume_ = volume_;
  // Offsets are 32-bit fields; volumes are split long before that.
  if (header_offset_ > kMax32) {
    deflate_.reset();
    return Fail(kZipBadParameter);
  }
  crc_ = 0;
  compressed_ = 0;
  uncompressed_ = 0;

  std::string header;
  header.reserve(30 + name_.size() + extra_.size());
  Put32(header, kLocalHeaderSignature);
  Put16(header, kVersion);
  Put16(header, flags_);
  Put16(header, method_);
  Put32(header, dos_time_);
  Put32(header, 0);  // CRC-32, sizes: in the data descriptor or patched later
  Put32(header, 0);
  Put32(header, 0);
  Put16(header, name_.size());
  Put16(header, extra_.size());
  header += name_;
  header += extra_;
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

int ZipWriter::WriteMember(const void* data, size_t size) {
  if (!member_open_) return kZipBadParameter;
  if (failure_ != kZipOk) return failure_;
  if (size == 0) return kZipOk;
  // Sizes are 32-bit fields; a member that outgrows them cannot be described.
  if (uncompressed_ + size > kMax32) return Fail(kZipBadParameter);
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
  if (compressed_ > kMax32) return Fail(kZipBadParameter);
  return kZipOk;
}

int ZipWriter::FinishMember() {
  uint16_t internal = 0;
  if (method_ == kZipDeflated) {
    deflate_->z.next_in = nullptr;
    deflate_->z.avail_in = 0;
    int r = Deflate(Z_FINISH);
    if (r != kZipOk) return r;
    if (deflate_->z.data_type == Z_TEXT) internal = 1;
    deflate_.reset();
  }
  if (compressed_ > kMax32) return Fail(kZipBadParameter);

  if (sequential_) {
    std::string descriptor;
    Put32(descriptor, crc_);
    Put32(descriptor, compressed_);
    Put32(descriptor, uncompressed_);
    int r = Emit(descriptor.data(), descriptor.size());
    if (r != kZipOk) return r;
  } else {
    // The header can only be patched while it is in the open volume.
    if (header_volume_ != volume_) return Fail(kZipBadParameter);
    int r = Flush();
    if (r != kZipOk) return r;
    std::string patch;
    Put32(patch, crc_);
    Put32(patch, compressed_);
    Put32(patch, uncompressed_);
    uint64_t end = io_.Tell(io_.Opaque, stream_);
    if (io_.Seek(io_.Opaque, stream_, static_cast<int64_t>(header_offset_ + 14), kZipSeekSet) != 0 ||
        io_.Write(io_.Opaque, stream_, patch.data(), patch.size()) != patch.size() ||
        io_.Seek(io_.Opaque, stream_, static_cast<int64_t>(end), kZipSeekSet) != 0) {
      return Fail(kZipIoError);
    }
  }

  std::string& c = central_;
  Put32(c, kCentralHeaderSignature);
  Put16(c, kVersionMadeBy);
  Put16(c, kVersion);
  Put16(c, flags_);
  Put16(c, method_);
  Put32(c, dos_time_);
  Put32(c, crc_);
  Put32(c, compressed_);
  Put32(c, uncompressed_);
  Put16(c, name_.size());
  Put16(c, extra_.size());
  Put16(c, 0);  // comment
  Put16(c, header_volume_);
  Put16(c, internal);
  Put32(c, ExternalAttributes(attributes_));
  Put32(c, header_offset_);
  c += name_;
  c += extra_;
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

int ZipWriter::Close(std::string_view comment) {
  if (closed_) return kZipBadParameter;
  int r = kZipOk;
  if (member_open_) r = CloseMember();
  if (r == kZipOk && failure_ != kZipOk) r = failure_;
  if (r == kZipOk && stream_ == nullptr) r = kZipBadParameter;
  if (r == kZipOk && comment.size() > 0xFFFF) r = kZipBadParameter;
  if (r == kZipOk) {
    uint64_t directory_offset = VolumeBytes();
    if (directory_offset > kMax32 || central_.size() > kMax32) r = Fail(kZipBadParameter);
  }
  if (r == kZipOk) {
    uint64_t directory_offset = VolumeBytes();
    std::string end;
    Put32(end, kEndSignature);
    Put16(end, volume_);
    Put16(end, volume_);
    Put16(end, member_count_);
    Put16(end, member_count_);
    Put32(end, central_.size());
    Put32(end, directory_offset);
    Put16(end, comment.size());
    end += comment;
    r = Emit(central_.data(), central_.size());
    if (r == kZipOk) r = Emit(end.data(), end.size());
    if (r == kZipOk) r = Flush();
  }
  if (stream_ != nullptr) {
    if (io_.Close(io_.Opaque, stream_) != 0 && r == kZipOk) r = kZipIoError;
    stream_ = nullptr;
  }
  closed_ = true;
  central_.clear();
  central_.shrink_to_fit();
  return r;
}

}  // namespace stowline
