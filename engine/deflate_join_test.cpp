#include "engine/DeflateJoin.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace stowline {
namespace {

// ---- Test data

std::string Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"backup", "archive", "volume", "the", "of", "and",
                                       "incremental", "restore", "file", "folder", "a",
                                       "schedule", "compressed", "member", "to", "is"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += kWords[random() % std::size(kWords)];
    text += random() % 12 == 0 ? '\n' : ' ';
  }
  text.resize(size);
  return text;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Runs(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string runs;
  while (runs.size() < size) runs.append(1 + random() % 20000, static_cast<char>(random()));
  runs.resize(size);
  return runs;
}

// Text, random bytes and runs in chunks of up to 64 KiB.
std::string Mixed(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string mixed;
  while (mixed.size() < size) {
    size_t chunk = 1 + random() % 65536;
    switch (random() % 3) {
      case 0: mixed += Text(chunk, random()); break;
      case 1: mixed += RandomBytes(chunk, random()); break;
      default: mixed += Runs(chunk, random()); break;
    }
  }
  mixed.resize(size);
  return mixed;
}

std::vector<std::string> Split(const std::string& data, size_t piece_size) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < data.size(); at += piece_size) {
    pieces.push_back(data.substr(at, piece_size));
  }
  return pieces;
}

std::string Concatenated(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

// ---- Compressing and inflating with the libraries

std::string Compress(const std::string& data, int level) {
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
  std::string out(libdeflate_deflate_compress_bound(compressor.get(), data.size()), '\0');
  size_t size = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.data(),
                                            out.size());
  EXPECT_NE(size, 0u);
  out.resize(size);
  return out;
}

// A raw deflate stream made by zlib, flushed with `flush` after its first half.
std::string ZlibCompress(const std::string& data, int level, int strategy, int flush) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size() / 2);
  int status = deflate(&z, flush);
  EXPECT_TRUE(status == Z_OK || status == Z_BUF_ERROR);  // the latter when there was nothing to do
  z.avail_in = static_cast<uInt>(data.size() - data.size() / 2);
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct ZlibResult {
  bool complete = false;  // reached the final block's end with no input left over
  std::string message;    // zlib's, when it failed
  std::string data;
};

ZlibResult ZlibInflate(const std::string& stream) {
  ZlibResult result;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return result;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  unsigned char buffer[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    result.data.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
  }
  result.complete = status == Z_STREAM_END && z.avail_in == 0;
  if (z.msg != nullptr) result.message = z.msg;
  inflateEnd(&z);
  return result;
}

// Inflates with libdeflate, which must use all of `stream` and give `size` bytes.
bool LibdeflateInflate(const std::string& stream, size_t size, std::string* data) {
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  data->assign(size, '\0');
  size_t in_used = 0;
  size_t out_used = 0;
  libdeflate_result result = libdeflate_deflate_decompress_ex(
      decompressor.get(), stream.data(), stream.size(), data->data(), size, &in_used, &out_used);
  return result == LIBDEFLATE_SUCCESS && in_used == stream.size() && out_used == size;
}

// Makes every stream but the last joinable and concatenates them.
std::string Join(std::vector<std::string> streams) {
  std::string joined;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (i + 1 < streams.size()) {
      EXPECT_TRUE(MakeDeflateStreamJoinable(streams[i])) << "stream " << i;
      EXPECT_EQ(streams[i].substr(streams[i].size() - 4), std::string("\0\0\xFF\xFF", 4));
    }
    joined += streams[i];
  }
  return joined;
}

// Both inflaters give `expected` from the whole of `joined`.
void ExpectInflatesTo(const std::string& joined, const std::string& expected) {
  ZlibResult zlib = ZlibInflate(joined);
  EXPECT_TRUE(zlib.complete) << zlib.message;
  EXPECT_TRUE(zlib.data == expected) << "zlib gave " << zlib.data.size() << " of "
                                     << expected.size() << " bytes";
  std::string data;
  EXPECT_TRUE(LibdeflateInflate(joined, expected.size(), &data));
  EXPECT_TRUE(data == expected);
}

// ---- Writing streams by hand

class BitWriter {
 public:
  // `count` bits of `value`, least significant first: header fields and extra bits.
  BitWriter& Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) PutBit((value >> i) & 1);
    return *this;
  }
  // A Huffman code, most significant bit first.
  BitWriter& PutCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) PutBit((code >> i) & 1);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void PutBit(uint32_t bit) {
    if (count_ % 8 == 0) bytes_.push_back('\0');
    bytes_.back() = static_cast<char>(bytes_.back() | (bit << (count_ % 8)));
    ++count_;
  }

  std::string bytes_;
  size_t count_ = 0;
};

// The canonical code of each symbol (RFC 1951 section 3.2.2).
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  uint32_t count[16] = {};
  for (int length : lengths) ++count[length];
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int length = 1; length < 16; ++length) {
    code = (code + count[length - 1]) << 1;
    next[length] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

std::vector<int> FixedLitLenLengths() {
  std::vector<int> lengths(288, 8);
  for (int s = 144; s < 256; ++s) lengths[s] = 9;
  for (int s = 256; s < 280; ++s) lengths[s] = 7;
  return lengths;
}

// A final fixed Huffman block of `symbols`, each a literal/length symbol
// followed, for lengths, by a distance symbol; no extra bits, so lengths
// 257 to 264 and distances 0 to 3 only.
std::string FixedBlock(const std::vector<std::pair<int, int>>& symbols) {
  std::vector<int> lengths = FixedLitLenLengths();
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
  BitWriter out;
  out.Put(1, 1).Put(1, 2);
  for (auto [symbol, distance] : symbols) {
    out.PutCode(codes[symbol], lengths[symbol]);
    if (distance >= 0) out.PutCode(static_cast<uint32_t>(distance), 5);
  }
  return out.bytes();
}

constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// A final dynamic block whose header is given field by field, so that each
// part can be broken, and whose data is literals and end-of-block codes.
struct DynamicBlock {
  int litlen_count = 257;
  int distance_count = 1;
  // Of code-length symbols 0 to 18: complete, 13 codes of 4 bits, 6 of 5.
  std::vector<int> code_length_code = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};
  // Code-length symbols with the values of their extra bits. These give
  // 'a' 1 bit, 'b' and end-of-block 2 bits and the one distance 1 bit.
  std::vector<std::pair<int, int>> lengths = {{18, 86}, {1, 0},  {2, 0}, {18, 127},
                                              {18, 8},  {2, 0},  {1, 0}};
  std::vector<int> data = {'a', 'b', 'a', 256};

  std::string Stream() const {
    static const int kExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    BitWriter out;
    out.Put(1, 1).Put(2, 2);
    out.Put(litlen_count - 257, 5).Put(distance_count - 1, 5).Put(19 - 4, 4);
    for (int symbol : kCodeLengthOrder) out.Put(code_length_code[symbol], 3);
    std::vector<uint32_t> codes = CanonicalCodes(code_length_code);
    std::vector<int> expanded;
    for (auto [symbol, extra] : lengths) {
      out.PutCode(codes[symbol], code_length_code[symbol]).Put(extra, kExtraBits[symbol]);
      if (symbol < 16) expanded.push_back(symbol);
      int previous = expanded.empty() ? 0 : expanded.back();
      if (symbol == 16) expanded.insert(expanded.end(), 3 + extra, previous);
      if (symbol == 17) expanded.insert(expanded.end(), 3 + extra, 0);
      if (symbol == 18) expanded.insert(expanded.end(), 11 + extra, 0);
    }
    expanded.resize(std::max<size_t>(expanded.size(), 257));
    std::vector<int> litlen(expanded.begin(), expanded.begin() + 257);
    std::vector<uint32_t> litlen_codes = CanonicalCodes(litlen);
    for (int symbol : data) out.PutCode(litlen_codes[symbol], litlen[symbol]);
    return out.bytes();
  }
};

const std::string kStoredHello("\x01\x05\x00\xFA\xFFhello", 10);

// ---- Joining

TEST(DeflateJoinTest, JoinedPiecesInflateToTheWholeInput) {
  const std::string mixed = Mixed(1 << 20, 7);
  const struct {
    const char* name;
    std::vector<std::string> pieces;
  } cases[] = {
      {"empty pieces", {"", "", ""}},
      {"one-byte pieces", {"a", "b", "c"}},
      {"empty and one-byte pieces", {"", "x", "", "y"}},
      {"text", Split(Text(40000, 1), 5000)},
      {"incompressible bytes", Split(RandomBytes(200000, 2), 65536)},
      {"long runs", Split(Runs(300000, 3), 100000)},
      {"1 MiB mixed in quarters", Split(mixed, 1 << 18)},
      {"1 MiB mixed and its tail in 1 MiB pieces", Split(mixed + mixed.substr(0, 300000), 1 << 20)},
  };
  for (int level : {0, 1, 6, 12}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      std::vector<std::string> streams;
      for (const std::string& piece : c.pieces) streams.push_back(Compress(piece, level));
      ExpectInflatesTo(Join(streams), Concatenated(c.pieces));
    }
  }
}

// Pieces of every length up to 400 bytes end their final block at every
// bit offset within a byte, in stored, fixed and dynamic blocks.
TEST(DeflateJoinTest, ManyShortPiecesJoin) {
  const std::string text = Text(400, 4);
  for (int level : {1, 6}) {
    SCOPED_TRACE(level);
    std::vector<std::string> pieces;
    std::vector<std::string> streams;
    for (size_t size = 0; size <= text.size(); ++size) {
      pieces.push_back(text.substr(0, size));
      streams.push_back(Compress(pieces.back(), level));
    }
    ExpectInflatesTo(Join(streams), Concatenated(pieces));
  }
}

// zlib's compressor chooses its blocks differently and flushes with empty
// stored blocks in the middle of a stream.
TEST(DeflateJoinTest, StreamsFromZlibJoin) {
  const std::string data = Mixed(300000, 5);
  const struct {
    int level;
    int strategy;
    int flush;
  } cases[] = {
      {0, Z_DEFAULT_STRATEGY, Z_NO_FLUSH},     {6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH},
      {9, Z_FILTERED, Z_SYNC_FLUSH},           {6, Z_HUFFMAN_ONLY, Z_FULL_FLUSH},
      {6, Z_RLE, Z_PARTIAL_FLUSH},             {6, Z_FIXED, Z_NO_FLUSH},
      {1, Z_FIXED, Z_SYNC_FLUSH},
  };
  const std::vector<std::string> pieces = {data.substr(0, 100000), "", data.substr(100000), "z"};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " strategy " << c.strategy
                                    << " flush " << c.flush);
    std::vector<std::string> streams;
    for (const std::string& piece : pieces) {
      streams.push_back(ZlibCompress(piece, c.level, c.strategy, c.flush));
    }
    ExpectInflatesTo(Join(streams), Concatenated(pieces));
  }
}

// The hand-written streams the refusal cases below are made from are valid:
// they inflate, and join with one another.
TEST(DeflateJoinTest, HandMadeStreamsJoin) {
  DynamicBlock no_distances;  // all distance lengths 0, allowed when no distance is used
  no_distances.lengths.back() = {0, 0};
  const struct {
    const char* name;
    std::string stream;
    std::string data;
  } cases[] = {
      {"stored", kStoredHello, "hello"},
      {"fixed with a match", FixedBlock({{'a', -1}, {'b', -1}, {'c', -1}, {257, 2}, {256, -1}}),
       "abcabc"},
      {"dynamic with one one-bit distance code", DynamicBlock().Stream(), "aba"},
      {"dynamic without distance codes", no_distances.Stream(), "aba"},
  };
  std::vector<std::string> streams;
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZlibResult zlib = ZlibInflate(c.stream);
    EXPECT_TRUE(zlib.complete) << zlib.message;
    EXPECT_EQ(zlib.data, c.data);
    streams.push_back(c.stream);
    expected += c.data;
  }
  streams.push_back(kStoredHello);
  ExpectInflatesTo(Join(streams), expected + "hello");
}

// ---- Refusing

// Each case is refused by zlib too, so it is really malformed.
TEST(DeflateJoinTest, MalformedStreamsAreRefusedUnchanged) {
  const std::string valid = Compress(Text(3000, 6), 6);
  std::string joinable = valid;
  ASSERT_TRUE(MakeDeflateStreamJoinable(joinable));

  auto dynamic = [](auto change) {
    DynamicBlock block;
    change(block);
    return block.Stream();
  };
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"empty input", ""},
      {"a zero byte after the stream", valid + std::string(1, '\0')},
      {"bytes after the stream", valid + "trailing"},
      {"two streams", valid + valid},
      {"no final block (already joinable)", joinable},
      {"reserved block type", std::string(1, '\x07')},
      {"stored block with a bad NLEN", std::string("\x01\x05\x00\x00\x00hello", 10)},
      {"stored block shorter than its LEN", kStoredHello.substr(0, 8)},
      {"over-subscribed code-length code",
       dynamic([](DynamicBlock& b) { b.code_length_code.assign(19, 1); })},
      {"incomplete code-length code",
       dynamic([](DynamicBlock& b) { b.code_length_code.assign(19, 5); })},
      {"over-subscribed literal/length code",  // 'a' and 'b' 1 bit, end-of-block 2
       dynamic([](DynamicBlock& b) { b.lengths[2] = {1, 0}; })},
      {"incomplete literal/length code",  // all three 2 bits
       dynamic([](DynamicBlock& b) { b.lengths[1] = {2, 0}; })},
      {"no end-of-block code",  // 'a' and 'b' 1 bit, a complete code
       dynamic([](DynamicBlock& b) {
         b.lengths[2] = {1, 0};
         b.lengths[5] = {0, 0};
       })},
      {"over-subscribed distance code",
       dynamic([](DynamicBlock& b) {
         b.distance_count = 3;
         b.lengths.insert(b.lengths.end(), {{1, 0}, {1, 0}});
       })},
      {"repeat of the previous length at the start",
       dynamic([](DynamicBlock& b) {
         b.lengths[0] = {18, 83};
         b.lengths.insert(b.lengths.begin(), {16, 0});
       })},
      {"more lengths than the header counts",
       dynamic([](DynamicBlock& b) { b.lengths.back() = {18, 0}; })},
      {"287 literal/length codes",
       dynamic([](DynamicBlock& b) {
         b.litlen_count = 287;
         b.lengths.insert(b.lengths.end() - 1, {18, 19});
       })},
      {"31 distance codes",
       dynamic([](DynamicBlock& b) {
         b.distance_count = 31;
         b.lengths.push_back({18, 19});
       })},
      {"literal/length symbol 286", FixedBlock({{'a', -1}, {286, -1}, {256, -1}})},
      {"literal/length symbol 287", FixedBlock({{'a', -1}, {287, -1}, {256, -1}})},
      {"distance symbol 30", FixedBlock({{'a', -1}, {257, 30}, {256, -1}})},
      {"distance symbol 31", FixedBlock({{'a', -1}, {257, 31}, {256, -1}})},
      {"no end-of-block", FixedBlock({{'a', -1}, {'b', -1}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ZlibInflate(c.stream).complete);
    std::string stream = c.stream;
    EXPECT_FALSE(MakeDeflateStreamJoinable(stream));
    EXPECT_EQ(stream, c.stream);
  }
}

TEST(DeflateJoinTest, TruncatedStreamsAreRefusedUnchanged) {
  const struct {
    const char* name;
    std::string stream;
    size_t step;  // between the lengths tried
  } cases[] = {
      {"stored", Compress(RandomBytes(3000, 8), 0), 1},
      {"fixed", ZlibCompress(Text(2000, 9), 6, Z_FIXED, Z_NO_FLUSH), 1},
      {"dynamic", Compress(Text(20000, 10), 6), 1},
      {"several blocks of all kinds", Compress(Mixed(1 << 20, 11), 6), 7919},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole = c.stream;
    ASSERT_TRUE(MakeDeflateStreamJoinable(whole));
    for (size_t size = 0; size < c.stream.size(); size += c.step) {
      const std::string truncated = c.stream.substr(0, size);
      std::string stream = truncated;
      EXPECT_FALSE(MakeDeflateStreamJoinable(stream)) << "cut to " << size << " bytes";
      EXPECT_EQ(stream, truncated);
    }
  }
}

// Streams with bits flipped at random are accepted exactly when zlib
// inflates them. zlib alone also checks that distances stay within the data
// before them, so streams that fail only that are left out.
TEST(DeflateJoinTest, DamagedStreamsAreJudgedAsZlibJudgesThem) {
  const std::string bases[] = {
      Compress(Text(4000, 12), 6),
      Compress(Mixed(20000, 13), 12),
      ZlibCompress(Text(3000, 14), 6, Z_FIXED, Z_SYNC_FLUSH),
      Compress(RandomBytes(500, 15), 0),
  };
  std::mt19937 random(16);
  int accepted = 0;
  int refused = 0;
  for (const std::string& base : bases) {
    for (int round = 0; round < 3000; ++round) {
      std::string damaged = base;
      for (int flips = 1 + random() % 3; flips > 0; --flips) {
        size_t bit = random() % (damaged.size() * 8);
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
      }
      ZlibResult zlib = ZlibInflate(damaged);
      if (zlib.message == "invalid distance too far back") continue;
      std::string stream = damaged;
      bool joinable = MakeDeflateStreamJoinable(stream);
      EXPECT_EQ(joinable, zlib.complete) << "zlib: " << zlib.message;
      if (joinable) {
        // Whatever the damage left in the padding bits, the join is whole.
        ZlibResult joined = ZlibInflate(stream + kStoredHello);
        EXPECT_TRUE(joined.complete && joined.data == zlib.data + "hello") << joined.message;
        ++accepted;
      } else {
        EXPECT_EQ(stream, damaged);
        ++refused;
      }
    }
  }
  // Both verdicts must have been exercised for the comparison to mean anything.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace stowline
