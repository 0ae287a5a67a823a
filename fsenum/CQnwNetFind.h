// The finder the scan and the desktop program use for paths the user picked.
// Linux has no network neighbourhood: shares are mounted folders and are
// walked as folders, so only absolute file-system paths list anything.
#pragma once

#include <string>

#include "fsenum/CQnwFileFind.h"

namespace stowline {

class CQnwNetFind : public CQnwFileFind {
 public:
  // Lists the folder a path names, usually a folder followed by "/*.*".
  // Display paths without a file-system part list nothing.
  bool FindPath(const std::string& path);

  // A copy of the current entry that no longer depends on the open search.
  FileEntry DetachedEntry() const { return Current(); }

  // The file-system path for a display path, or "" when it names none.
  static std::string ToFileSystemPath(const std::string& displayPath);
};

}  // namespace stowline
