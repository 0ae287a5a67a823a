#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/Catalogue.h"

namespace stowline {
namespace {

// Names like a scan's: long shared prefixes, some differing only at the end.
std::vector<std::string> Names(size_t count) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    names.push_back("home/ann/projects/p" + std::to_string(i / 1000) + "/src/file" + std::to_string(i) + ".cpp");
  }
  names.push_back("");
  names.push_back("x");
  names.push_back(std::string("with\0nul", 8));
  return names;
}

// Against std::map, through growth from empty and after a reservation, with
// lookups in the order of insertion (the common case), in random order, and
// of names that are not there.
TEST(CatalogueTest, FindsWhatWasInsertedWhateverTheOrder) {
  const std::vector<std::string> names = Names(50000);
  for (bool reserve : {false, true}) {
    SCOPED_TRACE(reserve);
    Catalogue catalogue;
    if (reserve) catalogue.Reserve(names.size() / 3);  // too small: grows past it
    std::map<std::string, int64_t> expected;
    for (size_t i = 0; i < names.size(); ++i) {
      bool inserted = false;
      catalogue.Insert(names[i], &inserted).fileTime = static_cast<int64_t>(i);
      EXPECT_TRUE(inserted);
      expected[names[i]] = static_cast<int64_t>(i);
    }
    // A second insertion finds the first entry and leaves it as it is.
    bool inserted = true;
    EXPECT_EQ(catalogue.Insert(names[123], &inserted).fileTime, 123);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(catalogue.Size(), names.size());

    std::vector<std::string> shuffled = names;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const std::vector<std::string>& order : {names, shuffled}) {
      for (const std::string& name : order) {
        const CFileInfo* found = catalogue.Find(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->fileTime, expected[name]) << name;
      }
    }
    for (const std::string& name : {std::string("home/ann/projects/p1/src/file1.cp"), std::string("y"),
                                    std::string("with"), names[7] + "/"}) {
      EXPECT_EQ(catalogue.Find(name), nullptr) << name;
      EXPECT_FALSE(catalogue.Contains(name)) << name;
    }

    size_t visited = 0;
    catalogue.ForEach([&](std::string_view name, const CFileInfo& info) {
      EXPECT_EQ(info.fileTime, expected[std::string(name)]);
      ++visited;
    });
    EXPECT_EQ(visited, names.size());
    catalogue.Clear();
    EXPECT_EQ(catalogue.Find(names[0]), nullptr);
  }
}

}  // namespace
}  // namespace stowline
