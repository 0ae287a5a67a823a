// The "File exists" question of a restore, asked on a terminal for every
// member whose destination already exists.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "engine/BackupTypes.h"

namespace stowline {

class OverwritePrompt {
 public:
  enum class Policy { kAsk, kAll, kNone };

  OverwritePrompt(Policy policy, std::istream& in, std::ostream& out)
      : policy_(policy), in_(in), out_(out) {}

  // Sets or clears the overwrite flag of every entry whose destination below
  // `folder` exists, visiting them by path without regard to case. False when
  // the user cancelled.
  bool Decide(FileMap& files, const std::string& folder);

 private:
  enum class Answer { kYes, kYesToAll, kNo, kNoToAll, kCancel };
  Answer Ask(const std::string& path);

  Policy policy_;
  std::istream& in_;
  std::ostream& out_;
};

}  // namespace stowline
