/*
 * Checks that KernelVersion::Parse takes the leading major and minor numbers of a release string,
 * giving zero for a missing minor and zeros for empty, null, non-numeric or overflowing input.
 */
#include "platform/KernelVersion.h"

#include <gtest/gtest.h>

namespace stowline {
namespace {

TEST(KernelVersionTest, MajorAndMinorOfTheRelease) {
  struct Case {
    const char* release;
    unsigned major, minor;
  };
  // "6.x" gives 6.0 because a non-numeric minor counts as zero, while an overflowing major zeroes
  // both fields.
  for (const Case& c : {Case{"6.1.0-18-amd64", 6, 1}, Case{"5.15.153.1-microsoft-standard-WSL2", 5, 15},
                        Case{"4.19", 4, 19}, Case{"7", 7, 0}, Case{"6.x", 6, 0}, Case{"", 0, 0},
                        Case{"linux", 0, 0}, Case{"99999999999.1", 0, 0}}) {
    const KernelVersion v = KernelVersion::Parse(c.release);
    EXPECT_EQ(v.major, c.major) << c.release;
    EXPECT_EQ(v.minor, c.minor) << c.release;
  }
  EXPECT_EQ(KernelVersion::Parse(nullptr).major, 0u);
  EXPECT_GE(KernelVersion::Running().major, 2u) << "this machine's own kernel";
}

}  // namespace
}  // namespace stowline
