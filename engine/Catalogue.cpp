/*
 * Keeps each name once in an append-only buffer, and an open-addressing table of slots that each
 * hold a hash tag and an entry index, probed linearly. Insert grows the table before probing, so
 * it stays at most half full, and Reserve rebuilds every slot from the entries. Find tries the
 * entry after its last hit before hashing.
 */
#include "engine/Catalogue.h"

#include <algorithm>
#include <functional>

namespace stowline {

namespace {

uint64_t HashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

// The low bits pick the starting slot, so the high half is the part a tag can add.
uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

}  // namespace

size_t Catalogue::Probe(std::string_view name, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = TagOf(hash);
  // Ends because the table is never full: an empty slot always exists.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.index == kEmpty) return i;
    if (slot.hashTag == tag && NameOf(entries_[slot.index]) == name) return i;
  }
}

const CFileInfo* Catalogue::Find(std::string_view name) {
  // After finding entry 4, the next Find checks entry 5 without hashing.
  if (expected_ < entries_.size() && NameOf(entries_[expected_]) == name) return &entries_[expected_++].info;
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[Probe(name, HashOf(name))];
  if (slot.index == kEmpty) return nullptr;
  expected_ = slot.index + 1;
  return &entries_[slot.index].info;
}

CFileInfo& Catalogue::Insert(std::string_view name, bool* inserted) {
  // With 8 entries and 16 slots, (8 + 1) * 2 = 18 > 16, so Grow calls Reserve(16) and the table
  // becomes 32 slots.
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  const uint64_t hash = HashOf(name);
  Slot& slot = slots_[Probe(name, hash)];
  *inserted = slot.index == kEmpty;
  if (*inserted) {
    slot.hashTag = TagOf(hash);
    slot.index = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{names_.size(), static_cast<uint32_t>(name.size()), CFileInfo{}});
    names_.append(name);
  }
  return entries_[slot.index].info;
}

void Catalogue::Reserve(size_t entries) {
  // Geometric growth: a set of many archives reserves once for each.
  if (entries > entries_.capacity()) entries_.reserve(std::max(entries, entries_.capacity() * 2));
  size_t wanted = 16;
  while (wanted < entries * 2) wanted *= 2;
  if (wanted <= slots_.size()) return;
  slots_.assign(wanted, Slot{});
  // Every entry goes back into the larger table.
  const size_t mask = wanted - 1;
  for (uint32_t index = 0; index < entries_.size(); ++index) {
    const uint64_t hash = HashOf(NameOf(entries_[index]));
    size_t i = hash & mask;
    while (slots_[i].index != kEmpty) i = (i + 1) & mask;
    slots_[i] = Slot{TagOf(hash), index};
  }
}

void Catalogue::Grow() { Reserve(entries_.empty() ? 8 : entries_.size() * 2); }

void Catalogue::Clear() {
  names_.clear();
  entries_.clear();
  slots_.clear();
  expected_ = 0;
}

}  // namespace stowline
