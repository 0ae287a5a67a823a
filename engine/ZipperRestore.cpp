// Restore of the members of a backup date into the restore folder.
#include "engine/CZipperImplementation.h"

namespace stowline {

bool CZipperImplementation::RestoreFiles() { return false; }

bool CZipperImplementation::RestoreFromArchive(const std::string&, int64_t) { return false; }

bool CZipperImplementation::RestoreMember(ZipReader&, const ZipMemberEntry&, const std::string&) {
  return false;
}

bool CZipperImplementation::CreateDirectories(const std::string&) { return false; }

}  // namespace stowline
