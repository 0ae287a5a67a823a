// What the archives of a backup set hold, by member name: filled once from
// their central directories, then looked up once for every file a scan
// meets.
//
//   Catalogue files;
//   bool inserted;
//   CFileInfo& info = files.Insert("docs/a.txt", &inserted);
//   const CFileInfo* known = files.Find("docs/a.txt");
//
// Names sit one after another in one buffer, in the order they came, and
// the table holds only a part of each name's hash and an index: filling it
// allocates rarely, and a lookup in the order of the archives reads the
// names one after another instead of jumping through memory. Not for use by
// several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BackupTypes.h"

namespace stowline {

class Catalogue {
 public:
  // The entry for `name`, made (with a default CFileInfo) when there is none;
  // `inserted` tells which. References stay valid until the next Insert.
  CFileInfo& Insert(std::string_view name, bool* inserted);
  // The entry for `name`, or nullptr. Looks first at the entry after the one
  // found last: a scan asks for names in the order the archive holds them.
  const CFileInfo* Find(std::string_view name);
  bool Contains(std::string_view name) { return Find(name) != nullptr; }
  size_t Size() const { return entries_.size(); }
  void Reserve(size_t entries);
  void Clear();

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Entry& e : entries_) visit(NameOf(e), e.info);
  }

 private:
  struct Entry {
    size_t nameOffset;
    uint32_t nameLength;
    CFileInfo info;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    uint32_t hashTag = 0;       // the hash's upper half
    uint32_t index = kEmpty;    // into entries_
  };

  std::string_view NameOf(const Entry& e) const { return {names_.data() + e.nameOffset, e.nameLength}; }
  // The slot holding `name`, or the empty one where it would go.
  size_t Probe(std::string_view name, uint64_t hash) const;
  void Grow();

  std::string names_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two, at most half full
  size_t expected_ = 0;      // the entry after the one Find found last
};

}  // namespace stowline
