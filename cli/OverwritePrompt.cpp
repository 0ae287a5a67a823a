/*
 * Asks on a text stream whether a restored file may replace an existing one, and passes the
 * answers to DecideOverwrites. Decide answers every question with the fixed policy, without
 * touching the streams, unless the policy is kAsk; then Ask puts the question for each path
 * DecideOverwrites reports.
 */
#include "cli/OverwritePrompt.h"

#include "engine/OverwriteCheck.h"
#include "platform/Utf.h"

namespace stowline {

OverwritePrompt::Answer OverwritePrompt::Ask(const std::string& path) {
  out_ << "File exists: " << path << "\n"
       << "There is already a file with the same name in this location.\n"
       << "Do you want to replace this file? [y]es, yes to [a]ll, [N]o, no to all [z], [c]ancel: "
       << std::flush;
  std::string line;
  // End of input, such as a closed standard input, counts as cancel, not as the default no.
  if (!std::getline(in_, line)) return Answer::kCancel;
  std::string word;
  // Spaces, tabs and carriage returns are dropped and letters lowercased, so "Yes to all" becomes
  // "yestoall" and "n" or an empty line falls through to no.
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') word.push_back(static_cast<char>(AsciiLower(static_cast<unsigned char>(c))));
  if (word == "y" || word == "yes") return Answer::kYes;
  if (word == "a" || word == "yestoall" || word == "all") return Answer::kYesToAll;
  if (word == "z" || word == "notoall" || word == "none") return Answer::kNoToAll;
  if (word == "c" || word == "cancel") return Answer::kCancel;
  return Answer::kNo;  // "No" is the default
}

bool OverwritePrompt::Decide(FileMap& files, const std::string& folder) {
  if (policy_ != Policy::kAsk) {
    OverwriteAnswer all = policy_ == Policy::kAll ? OverwriteAnswer::kYesToAll : OverwriteAnswer::kNoToAll;
    return DecideOverwrites(files, folder, [all](const std::string&) { return all; });
  }
  return DecideOverwrites(files, folder, [this](const std::string& path) {
    switch (Ask(path)) {
      case Answer::kYes: return OverwriteAnswer::kYes;
      case Answer::kYesToAll: return OverwriteAnswer::kYesToAll;
      case Answer::kNo: return OverwriteAnswer::kNo;
      case Answer::kNoToAll: return OverwriteAnswer::kNoToAll;
      case Answer::kCancel: break;
    }
    return OverwriteAnswer::kCancel;
  });
}

}  // namespace stowline
