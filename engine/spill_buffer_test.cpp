/*
 * Tests SpillBuffer, which takes appended bytes up to a size limit and hands them back in order as
 * chunks through ForEach. Limits range from far above the data down to one byte, so each path past
 * the limit is covered. Clear resets the size to zero and leaves nothing to walk. A sink that
 * returns false stops the walk, and ForEach then returns false.
 */
#include "engine/SpillBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace stowline {
namespace {

// Concatenates every chunk, stores the chunk count in *chunks when it is non-null, and fails the
// test if ForEach reports a stopped walk.
std::string Collect(const SpillBuffer& buffer, size_t* chunks = nullptr) {
  std::string out;
  size_t count = 0;
  EXPECT_TRUE(buffer.ForEach([&](const char* p, size_t n) {
    out.append(p, n);
    ++count;
    return true;
  }));
  if (chunks) *chunks = count;
  return out;
}

TEST(SpillBufferTest, GivesBackEveryByteInOrderInMemoryAndBeyond) {
  for (size_t limit : {size_t{1} << 30, size_t{100}, size_t{1}}) {
    SCOPED_TRACE(limit);
    SpillBuffer buffer(limit);
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
      const std::string record = "record " + std::to_string(i) + std::string(i % 37, '.') + "\n";
      ASSERT_TRUE(buffer.Append(record.data(), record.size()));
      expected += record;
    }
    EXPECT_EQ(buffer.Size(), expected.size());
    EXPECT_EQ(Collect(buffer), expected);
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(Collect(buffer), "");
  }
}

TEST(SpillBufferTest, ASinkThatRefusesEndsTheWalk) {
  SpillBuffer buffer(10);
  const std::string data(5000, 'x');
  ASSERT_TRUE(buffer.Append(data.data(), data.size()));
  ASSERT_TRUE(buffer.Append("tail", 4));
  int calls = 0;
  // The sink returns false on its first call, since ++calls < 1 is false, so exactly one chunk is
  // seen.
  EXPECT_FALSE(buffer.ForEach([&](const char*, size_t) { return ++calls < 1; }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace stowline
