#include "cli/OverwritePrompt.h"

#include <algorithm>
#include <vector>

#include "platform/FileUtil.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return AsciiLower(static_cast<unsigned char>(x)) < AsciiLower(static_cast<unsigned char>(y));
  });
}

}  // namespace

OverwritePrompt::Answer OverwritePrompt::Ask(const std::string& path) {
  out_ << "File exists: " << path << "\n"
       << "There is already a file with the same name in this location.\n"
       << "Do you want to replace this file? [y]es, yes to [a]ll, [N]o, no to all [z], [c]ancel: "
       << std::flush;
  std::string line;
  if (!std::getline(in_, line)) return Answer::kCancel;
  std::string word;
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') word.push_back(static_cast<char>(AsciiLower(static_cast<unsigned char>(c))));
  if (word == "y" || word == "yes") return Answer::kYes;
  if (word == "a" || word == "yestoall" || word == "all") return Answer::kYesToAll;
  if (word == "z" || word == "notoall" || word == "none") return Answer::kNoToAll;
  if (word == "c" || word == "cancel") return Answer::kCancel;
  return Answer::kNo;  // "No" is the default
}

bool OverwritePrompt::Decide(FileMap& files, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& [name, info] : files) names.push_back(name);
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  Policy policy = policy_;
  for (const std::string& name : names) {
    if (!PathExists(folder + "/" + name) && !IsSymbolicLink(folder + "/" + name)) continue;
    uint64_t& state = files[name].restoreState;
    Answer answer = policy == Policy::kAll ? Answer::kYes
                    : policy == Policy::kNone ? Answer::kNo
                                              : Ask(folder + "/" + name);
    switch (answer) {
      case Answer::kYesToAll:
        policy = Policy::kAll;
        [[fallthrough]];
      case Answer::kYes:
        state |= kRestoreOverwrite;
        break;
      case Answer::kNoToAll:
        policy = Policy::kNone;
        [[fallthrough]];
      case Answer::kNo:
        state &= ~kRestoreOverwrite;
        break;
      case Answer::kCancel:
        return false;
    }
  }
  return true;
}

}  // namespace stowline
