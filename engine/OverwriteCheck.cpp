/*
 * Decides, member by member, whether a restore replaces an existing destination file.
 * DecideOverwrites sorts iterators into the file map by case-insensitive name and checks each
 * destination below the folder. It then sets or clears the kRestoreOverwrite bit in the member's
 * restoreState, from the caller's answer or from a standing to-all choice.
 */
#include "engine/OverwriteCheck.h"

#include <algorithm>
#include <vector>

#include "platform/FileUtil.h"
#include "platform/Utf.h"

namespace stowline {
namespace {

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Each byte is lowered with AsciiLower and compared as unsigned, so bytes above 127 order by
    // value.
    return AsciiLower(static_cast<unsigned char>(x)) < AsciiLower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool DecideOverwrites(FileMap& files, const std::string& folder,
                      const std::function<OverwriteAnswer(const std::string& path)>& ask,
                      const std::function<bool()>& stopped) {
  // Iterators, not copies of the names: a restore may hold a million.
  std::vector<FileMap::iterator> entries;
  entries.reserve(files.size());
  for (auto it = files.begin(); it != files.end(); ++it) entries.push_back(it);
  // std::sort is not stable, so names equal except for case have no fixed order between them.
  std::sort(entries.begin(), entries.end(),
            [](FileMap::iterator a, FileMap::iterator b) { return LessIgnoringCase(a->first, b->first); });
  enum class Policy { kAsk, kAll, kNone } policy = Policy::kAsk;
  for (FileMap::iterator entry : entries) {
    if (stopped && stopped()) return false;
    const std::string path = folder + "/" + entry->first;
    // Members whose destination is neither present nor a symbolic link keep their flag as it was.
    if (!PathExists(path) && !IsSymbolicLink(path)) continue;
    uint64_t& state = entry->second.restoreState;
    // After a to-all answer, ask is never called again in this pass.
    OverwriteAnswer answer = policy == Policy::kAll    ? OverwriteAnswer::kYes
                             : policy == Policy::kNone ? OverwriteAnswer::kNo
                                                       : ask(path);
    switch (answer) {
      case OverwriteAnswer::kYesToAll:
        policy = Policy::kAll;
        [[fallthrough]];
      case OverwriteAnswer::kYes:
        state |= kRestoreOverwrite;
        break;
      case OverwriteAnswer::kNoToAll:
        policy = Policy::kNone;
        [[fallthrough]];
      case OverwriteAnswer::kNo:
        state &= ~kRestoreOverwrite;
        break;
      case OverwriteAnswer::kCancel:
        // Cancel returns at once, and flags already set for earlier members stay set.
        return false;
    }
  }
  return true;
}

}  // namespace stowline
