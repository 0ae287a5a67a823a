/*
 * Passes only absolute paths on to the folder search; any other path closes an earlier search and
 * lists nothing.
 */
#include "fsenum/CQnwNetFind.h"

namespace stowline {

bool CQnwNetFind::FindPath(const std::string& path) {
  if (ToFileSystemPath(path).empty()) {
    Close();
    return false;
  }
  return FindFile(path);
}

std::string CQnwNetFind::ToFileSystemPath(const std::string& displayPath) {
  return !displayPath.empty() && displayPath[0] == '/' ? displayPath : std::string();
}

}  // namespace stowline
