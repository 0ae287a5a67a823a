#include "engine/DeflateJoin.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace stowline {

namespace {

constexpr int kMaxCodeLength = 15;
constexpr int kNumCodeLengthSymbols = 19;
// The fixed code's alphabets; dynamic blocks use at most 286 and 30 of them.
constexpr int kNumLitLenSymbols = 288;
constexpr int kNumDistanceSymbols = 32;
constexpr int kMaxDynamicLitLenSymbols = 286;
constexpr int kMaxDynamicDistanceSymbols = 30;
constexpr int kEndOfBlock = 256;
constexpr int kLastLengthSymbol = 285;
constexpr int kLastDistanceSymbol = 29;
// Codes up to this long are found with one table lookup; longer ones, which
// are rare by construction, take a slower path.
constexpr int kTableBits = 10;

// The number of extra bits that follow each symbol's code.
constexpr std::array<uint8_t, kNumLitLenSymbols> kLitLenExtraBits = [] {
  std::array<uint8_t, kNumLitLenSymbols> extra{};
  for (int s = 265; s < kLastLengthSymbol; ++s) extra[s] = static_cast<uint8_t>((s - 261) / 4);
  return extra;
}();
constexpr std::array<uint8_t, kNumDistanceSymbols> kDistanceExtraBits = [] {
  std::array<uint8_t, kNumDistanceSymbols> extra{};
  for (int s = 4; s <= kLastDistanceSymbol; ++s) extra[s] = static_cast<uint8_t>(s / 2 - 1);
  return extra;
}();
constexpr std::array<uint8_t, kNumCodeLengthSymbols> kCodeLengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// The order in which a dynamic block lists the code-length code's lengths:
// the ones most often unused come last, so that they can be left out.
constexpr std::array<uint8_t, kNumCodeLengthSymbols> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint64_t LoadLittleEndian64(const unsigned char* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// Reads a stream's bits, least significant bit of each byte first, through a
// 64-bit buffer. Past the end it supplies zero bits, so that decoding needs
// no check per bit; Overrun() tells afterwards whether any of them was used.
class BitReader {
 public:
  BitReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

  // Tops the buffer up to at least 56 bits, enough for a length code, a
  // distance code and their extra bits (at most 20 + 28 bits).
  void Refill() {
    if (loaded_ + 8 <= size_) {
      // Loads 8 bytes and counts the whole ones that fit. The part of the
      // next byte that also lands above count_ holds that byte's true bits,
      // which the next load ORs in again at the same place.
      bits_ |= LoadLittleEndian64(data_ + loaded_) << count_;
      loaded_ += (63 - count_) / 8;
      count_ |= 56;
      return;
    }
    while (count_ < 56) {
      uint64_t byte = loaded_ < size_ ? data_[loaded_] : 0;
      bits_ |= byte << count_;
      ++loaded_;
      count_ += 8;
    }
  }

  // The buffered bits, the next one lowest. Valid for 56 bits after Refill().
  uint64_t Bits() const { return bits_; }
  void Consume(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }
  uint32_t Take(unsigned n) {
    uint32_t value = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
    Consume(n);
    return value;
  }
  // Stored blocks start their length at a byte boundary.
  void AlignToByte() { Consume(count_ % 8); }
  // Continues at byte `offset`, dropping the buffered bits.
  void SeekToByte(uint64_t offset) {
    loaded_ = offset;
    bits_ = 0;
    count_ = 0;
  }

  // The number of bits consumed so far.
  uint64_t Position() const { return loaded_ * 8 - count_; }
  // True once a bit past the end has been consumed.
  bool Overrun() const { return Position() > uint64_t{size_} * 8; }

 private:
  const unsigned char* data_;
  size_t size_;
  uint64_t loaded_ = 0;  // bytes moved into the buffer, padding zeros included
  uint64_t bits_ = 0;
  unsigned count_ = 0;  // valid bits in bits_, at most 63
};

// One code of a Huffman code: its symbol and its length in bits, alone and
// with the extra bits that follow it.
struct HuffmanEntry {
  uint16_t symbol;
  uint8_t length;  // 0: no code, or one longer than the table's index
  uint8_t total;
};

// A canonical Huffman code built from its code lengths, decoded by looking
// up the next bits of the stream in a table.
class HuffmanCode {
 public:
  // Builds the code for `count` symbols from their code lengths (0: unused);
  // symbol s carries extra_bits[s]. Refuses an over-subscribed code, which
  // cannot be decoded, and an incomplete one, whose unused bit patterns
  // decoders treat as corruption, unless `allow_sparse` and it is one of the
  // two incomplete codes decoders accept: no code at all, or a single code
  // of one bit.
  bool Build(const uint8_t* lengths, int count, const uint8_t* extra_bits, bool allow_sparse);

  // The code at the start of `bits`; length 0 when none matches.
  HuffmanEntry Decode(uint64_t bits) const {
    HuffmanEntry entry = table_[bits & table_mask_];
    return entry.length != 0 ? entry : DecodeLong(bits);
  }

 private:
  HuffmanEntry DecodeLong(uint64_t bits) const;

  // Indexed by the next bits, as many as the longest code has but at most
  // kTableBits: every index that starts with a code's bits holds that code.
  // Short codes get a small table, which is quicker to fill.
  std::array<HuffmanEntry, size_t{1} << kTableBits> table_;
  uint32_t table_mask_ = 0;
  // The codes in canonical order, with the number of codes of each length,
  // the first code of each length and its place in by_code_.
  std::array<HuffmanEntry, kNumLitLenSymbols> by_code_;
  std::array<uint32_t, kMaxCodeLength + 1> count_;
  std::array<uint32_t, kMaxCodeLength + 1> first_code_;
  std::array<uint32_t, kMaxCodeLength + 1> first_index_;
};

// Every byte with its bits in reverse order.
constexpr std::array<uint8_t, 256> kReversedBytes = [] {
  std::array<uint8_t, 256> reversed{};
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < 8; ++i) reversed[b] |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
  }
  return reversed;
}();

// `code`'s lowest `length` bits (at most 16) in reverse order.
uint32_t ReverseBits(uint32_t code, int length) {
  uint32_t reversed16 =
      (uint32_t{kReversedBytes[code & 0xFF]} << 8) | kReversedBytes[(code >> 8) & 0xFF];
  return reversed16 >> (16 - length);
}

bool HuffmanCode::Build(const uint8_t* lengths, int count, const uint8_t* extra_bits,
                        bool allow_sparse) {
  count_.fill(0);
  for (int s = 0; s < count; ++s) ++count_[lengths[s]];
  count_[0] = 0;

  // A code of length L takes 2^-L of the code space: more than all of it is
  // over-subscribed, less leaves bit patterns that match no code.
  int64_t left = 1;
  int used = 0;
  int longest = 1;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    left = left * 2 - count_[length];
    if (left < 0) return false;
    used += static_cast<int>(count_[length]);
    if (count_[length] != 0) longest = length;
  }
  if (left > 0 && !(allow_sparse && (used == 0 || (used == 1 && count_[1] == 1)))) return false;

  // Canonical codes: those of one length are consecutive numbers, following
  // on from the shorter ones, and in symbol order within a length.
  uint32_t code = 0;
  uint32_t index = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    code = (code + count_[length - 1]) << 1;
    first_code_[length] = code;
    first_index_[length] = index;
    index += count_[length];
  }

  uint32_t table_size = 1u << std::min(longest, kTableBits);
  table_mask_ = table_size - 1;
  std::fill_n(table_.begin(), table_size, HuffmanEntry{});
  std::array<uint32_t, kMaxCodeLength + 1> next_code = first_code_;
  std::array<uint32_t, kMaxCodeLength + 1> next_index = first_index_;
  for (int s = 0; s < count; ++s) {
    int length = lengths[s];
    if (length == 0) continue;
    HuffmanEntry entry{static_cast<uint16_t>(s), static_cast<uint8_t>(length),
                       static_cast<uint8_t>(length + extra_bits[s])};
    by_code_[next_index[length]++] = entry;
    uint32_t symbol_code = next_code[length]++;
    if (length > kTableBits) continue;
    // Codes are sent most significant bit first, but the reader holds the
    // first bit lowest, so the table is indexed by the reversed code.
    for (uint32_t i = ReverseBits(symbol_code, length); i < table_size; i += 1u << length) {
      table_[i] = entry;
    }
  }
  return true;
}

HuffmanEntry HuffmanCode::DecodeLong(uint64_t bits) const {
  // Reads the code a bit at a time; the bits read so far are a code of this
  // length when they fall within this length's run of consecutive codes.
  uint32_t code = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    code = (code << 1) | static_cast<uint32_t>((bits >> (length - 1)) & 1);
    uint32_t offset = code - first_code_[length];  // wraps to a large value when below
    if (offset < count_[length]) return by_code_[first_index_[length] + offset];
  }
  return HuffmanEntry{};
}

struct FixedCodes {
  HuffmanCode litlen;
  HuffmanCode distance;
};

// The codes of fixed Huffman blocks, built once.
const FixedCodes& Fixed() {
  static const FixedCodes codes = [] {
    FixedCodes fixed;
    std::array<uint8_t, kNumLitLenSymbols> litlen{};
    std::fill(litlen.begin(), litlen.begin() + 144, 8);
    std::fill(litlen.begin() + 144, litlen.begin() + 256, 9);
    std::fill(litlen.begin() + 256, litlen.begin() + 280, 7);
    std::fill(litlen.begin() + 280, litlen.end(), 8);
    std::array<uint8_t, kNumDistanceSymbols> distance;
    distance.fill(5);
    fixed.litlen.Build(litlen.data(), kNumLitLenSymbols, kLitLenExtraBits.data(), false);
    fixed.distance.Build(distance.data(), kNumDistanceSymbols, kDistanceExtraBits.data(), false);
    return fixed;
  }();
  return codes;
}

// Walks a stream's blocks, up to and including the final one.
class BlockWalker {
 public:
  BlockWalker(const unsigned char* data, size_t size) : in_(data, size) {}

  // Sets the bit positions of the final block's BFINAL bit and of the bit
  // just after the block; false when the stream is malformed or truncated.
  bool FindFinalBlock(uint64_t* final_bit, uint64_t* end_bit);

 private:
  bool SkipStoredBlock();
  bool ReadDynamicCodes();
  bool ReadCodeLengths(uint8_t* lengths, int count);
  bool SkipSymbols(const HuffmanCode& litlen, const HuffmanCode& distance);
  static bool SkipSymbols(BitReader& in, const HuffmanCode& litlen, const HuffmanCode& distance);

  BitReader in_;
  HuffmanCode code_lengths_;
  HuffmanCode litlen_;
  HuffmanCode distance_;
};

bool BlockWalker::FindFinalBlock(uint64_t* final_bit, uint64_t* end_bit) {
  for (;;) {
    in_.Refill();
    uint64_t header = in_.Position();
    bool final = in_.Take(1) != 0;
    bool ok = false;
    switch (in_.Take(2)) {
      case 0:
        ok = SkipStoredBlock();
        break;
      case 1:
        ok = SkipSymbols(Fixed().litlen, Fixed().distance);
        break;
      case 2:
        ok = ReadDynamicCodes() && SkipSymbols(litlen_, distance_);
        break;
      default:  // block type 3 is reserved
        return false;
    }
    if (!ok || in_.Overrun()) return false;
    if (final) {
      *final_bit = header;
      *end_bit = in_.Position();
      return true;
    }
  }
}

bool BlockWalker::SkipStoredBlock() {
  in_.AlignToByte();
  in_.Refill();
  uint32_t length = in_.Take(16);
  uint32_t complement = in_.Take(16);
  if (in_.Overrun() || length != (~complement & 0xFFFF)) return false;
  // The data is whole bytes, so it is skipped rather than read; a length
  // past the end shows as an overrun.
  in_.SeekToByte(in_.Position() / 8 + length);
  return true;
}

bool BlockWalker::ReadDynamicCodes() {
  in_.Refill();
  int litlen_count = static_cast<int>(in_.Take(5)) + 257;
  int distance_count = static_cast<int>(in_.Take(5)) + 1;
  int code_length_count = static_cast<int>(in_.Take(4)) + 4;
  // Symbols 286 and 287 and distances 30 and 31 never occur, and zlib
  // refuses blocks that give them lengths.
  if (litlen_count > kMaxDynamicLitLenSymbols || distance_count > kMaxDynamicDistanceSymbols) {
    return false;
  }

  std::array<uint8_t, kNumCodeLengthSymbols> code_length_lengths{};
  for (int i = 0; i < code_length_count; ++i) {
    in_.Refill();
    code_length_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in_.Take(3));
  }
  if (!code_lengths_.Build(code_length_lengths.data(), kNumCodeLengthSymbols,
                           kCodeLengthExtraBits.data(), false)) {
    return false;
  }

  // One run of lengths for both codes: a repeat may cross from one to the other.
  std::array<uint8_t, kMaxDynamicLitLenSymbols + kMaxDynamicDistanceSymbols> lengths{};
  if (!ReadCodeLengths(lengths.data(), litlen_count + distance_count)) return false;
  return litlen_.Build(lengths.data(), litlen_count, kLitLenExtraBits.data(), true) &&
         distance_.Build(lengths.data() + litlen_count, distance_count,
                         kDistanceExtraBits.data(), true);
}

bool BlockWalker::ReadCodeLengths(uint8_t* lengths, int count) {
  int i = 0;
  while (i < count) {
    in_.Refill();
    HuffmanEntry entry = code_lengths_.Decode(in_.Bits());
    if (entry.length == 0) return false;
    in_.Consume(entry.length);
    int repeat = static_cast<int>(in_.Take(entry.total - entry.length));
    if (entry.symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(entry.symbol);
      continue;
    }
    // 16 repeats the previous length 3 to 6 times, 17 and 18 give 3 to 10
    // and 11 to 138 zeros.
    uint8_t value = 0;
    if (entry.symbol == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat += 3;
    } else {
      repeat += entry.symbol == 17 ? 3 : 11;
    }
    if (repeat > count - i) return false;
    std::fill_n(lengths + i, repeat, value);
    i += repeat;
  }
  return true;
}

bool BlockWalker::SkipSymbols(const HuffmanCode& litlen, const HuffmanCode& distance) {
  // Works on a local copy of the reader, which the compiler can keep in
  // registers: the table entries are bytes, which could alias a member.
  BitReader in = in_;
  bool ended = SkipSymbols(in, litlen, distance);
  in_ = in;
  return ended;
}

bool BlockWalker::SkipSymbols(BitReader& in, const HuffmanCode& litlen,
                              const HuffmanCode& distance) {
  in.Refill();
  HuffmanEntry entry = litlen.Decode(in.Bits());
  for (;;) {
    // Past the end the reader supplies zeros, which could decode as
    // literals for ever.
    if (in.Overrun() || entry.length == 0) return false;
    // Only where the block ends matters, so the extra bits of a length are
    // skipped together with its code, as are a distance's below.
    in.Consume(entry.total);
    if (entry.symbol < kEndOfBlock) {
      // A literal leaves at least 41 bits, so the next code is looked up
      // before the refill: the lookup need not wait for the load.
      entry = litlen.Decode(in.Bits());
      in.Refill();
      continue;
    }
    if (entry.symbol == kEndOfBlock) return true;
    if (entry.symbol > kLastLengthSymbol) return false;
    // A length leaves at least 36 bits, enough for the distance.
    entry = distance.Decode(in.Bits());
    if (entry.length == 0 || entry.symbol > kLastDistanceSymbol) return false;
    in.Consume(entry.total);
    in.Refill();
    entry = litlen.Decode(in.Bits());
  }
}

}  // namespace

bool MakeDeflateStreamJoinable(std::string& stream) {
  uint64_t final_bit = 0;
  uint64_t end_bit = 0;
  BlockWalker walker(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
  if (!walker.FindFinalBlock(&final_bit, &end_bit)) return false;
  // Only the bits that pad the final block to a byte may follow it.
  if ((end_bit + 7) / 8 != stream.size()) return false;

  stream[final_bit / 8] = static_cast<char>(stream[final_bit / 8] & ~(1 << (final_bit % 8)));
  // An empty stored block: a 3-bit header of zeros (not final, stored) at
  // end_bit, zeros to the next byte boundary, then LEN 0 and NLEN 0xFFFF.
  // The padding bits after end_bit are cleared, as they now carry the header.
  if (end_bit % 8 != 0) {
    stream[end_bit / 8] = static_cast<char>(stream[end_bit / 8] & ((1 << (end_bit % 8)) - 1));
  }
  stream.resize((end_bit + 3 + 7) / 8);
  stream.append("\x00\x00\xFF\xFF", 4);
  return true;
}

}  // namespace stowline
