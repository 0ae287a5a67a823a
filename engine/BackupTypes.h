// Records shared by the engine's backup, listing and restore.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fsenum/FileEntry.h"

namespace stowline {

enum EngineMode : int {
  ModeBackup = 0,
  ModeRestore = 1,
  ModeListContents = 2,
  ModeFindArchives = 3,
  ModePrune = 4,
};

// Restore state bits of CFileInfo.
inline constexpr uint64_t kRestoreOverwrite = 1;  // an existing file may be replaced
inline constexpr uint64_t kRestoreDone = 2;       // the member was restored
inline constexpr uint64_t kRestoreCounted = 4;    // the member counts in the restore's progress

// A member of earlier archives, keyed by its member name.
struct CFileInfo {
  int64_t fileTime = 0;     // newest modification time met, in seconds
  int64_t archiveDate = 0;  // date of the archive it was first met in
  uint64_t restoreState = 0;
  // Of the newest copy: the nanoseconds of its time, the step in which its
  // archive counted that time (nanoseconds; 0 when only the MS-DOS time was
  // there, so fileTime is that two-second time), and its size.
  uint32_t fileTimeNanoseconds = 0;
  uint32_t fileTimeStep = 0;
  uint64_t size = 0;
};
using FileMap = std::map<std::string, CFileInfo>;

struct CBackupFileInfo {
  int64_t startTime = 0;
  std::string result;
};

// What applying the keep rules removed, or would remove in a dry run.
struct PruneReport {
  std::vector<std::string> removed;  // archive and volume names
  std::vector<std::string> failed;   // names that could not be removed
  std::string failure;               // why nothing could be done, else empty
};

struct CArchiveInfo {
  uint64_t size = 0;
  std::string name;
};

// A folder met while scanning.
struct FolderInfo {
  std::string path;
  std::string memberName;  // relative name followed by "/"
  // Not stored as a folder member: it was not listed whole, or its name does
  // not fit an archive. The run log says which.
  bool leftOut = false;
};

// A file accepted by the filters, waiting to be archived: what its member
// needs of the directory entry. Its size and times are read again when the
// file is opened. Kept small: a backup may hold a million of them.
struct CQnwNetFindWrapper {
  std::string name;
  const FolderInfo* folder = nullptr;
  uint32_t attributes = 0;
  uint32_t rootLength = 0;
  bool link = false;
};

}  // namespace stowline
