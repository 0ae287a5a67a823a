// A configuration's archives in its target, grouped into backup sets: a full
// archive and the incremental archives after it, up to the next full one.
// A restore of a date needs its set's archives up to that date and nothing
// older, so whole sets can go once no keep rule wants them.
//
//   std::vector<TargetArchive> archives = BackupSets::Select(listing, names);
//   ... fill in each archive's kind (full) ...
//   std::vector<BackupSet> sets = BackupSets::Group(archives);
//   size_t removable = BackupSets::Removable(sets, archives, rules, now);
//   // sets [0, removable) may go; the rest are kept
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ArchiveName.h"
#include "targets/ZipFileFunctions.h"

namespace stowline {

struct TargetArchive {
  std::string name;
  int64_t date = 0;                  // the date its name carries
  std::vector<std::string> volumes;  // its ".z01", ".z02", ... in the target
  bool full = false;
};

// Archives [first, last] of the list, oldest first.
struct BackupSet {
  size_t first = 0, last = 0;
};

struct KeepRules {
  int64_t keepSets = 0;  // the newest K sets; 0: every set
  int64_t keepDays = 0;  // sets with an archive younger than D days; 0: no limit
  bool KeepsAll() const { return keepSets <= 0 && keepDays <= 0; }
};

class BackupSets {
 public:
  // The archives of `names` among the file names of a target listing, oldest
  // first, with their volumes. Only names the pattern itself makes count:
  // a look-alike that merely matches the wildcard is somebody else's file.
  static std::vector<TargetArchive> Select(const std::vector<std::string>& listing, const ArchiveName& names);
  // Volume names that belong to no archive of the listing (an archive
  // removed before its volumes), by the date of the archive they belonged to.
  static std::vector<std::pair<int64_t, std::string>> OrphanVolumes(const std::vector<std::string>& listing,
                                                                   const ArchiveName& names);

  // Sets of `archives` (oldest first); incrementals before the first full
  // archive form a set of their own.
  static std::vector<BackupSet> Group(const std::vector<TargetArchive>& archives);
  // How many of the oldest sets no rule keeps. The newest set is always kept,
  // and kept sets are always the newest ones.
  static size_t Removable(const std::vector<BackupSet>& sets, const std::vector<TargetArchive>& archives,
                          const KeepRules& rules, int64_t now);

  // Whether an archive comment says a full backup (key 1057 is 0); nullopt
  // without the key.
  static std::optional<bool> CommentSaysFull(const std::string& comment);
  // Opens the archive at `path` for its comment; nullopt when unreadable or
  // the comment says neither.
  static std::optional<bool> ReadIsFull(const std::string& path, const ZipFileFunctions& io);
};

}  // namespace stowline
