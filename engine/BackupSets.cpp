/*
 * Turns a target listing into archives with their volumes and into backup sets, and counts how
 * many old sets the keep rules release. A name counts as an archive only when the date parsed from
 * it formats back to the same name, and a volume belongs to the archive VolumeOwner derives from
 * it. Group cuts the date-ordered archives at each full one; Removable counts sets from the
 * oldest; the full flag comes from key 1057 of an archive comment.
 */
#include "engine/BackupSets.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/ZipReader.h"
#include "platform/ProfileNumber.h"

namespace stowline {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// A name that merely fits the wildcard fails unless its date formats back to exactly the same
// text.
bool IsArchiveName(const std::string& name, const ArchiveName& names, int64_t* date) {
  *date = names.ParseArchiveDate(name);
  return names.Format(*date) == name;
}

// The archive name a volume name ("stem.z01") belongs to: "stem.zip".
std::optional<std::string> VolumeOwner(const std::string& name) {
  size_t dot = name.rfind('.');
  // Needs ".z" and at least two more characters, all digits: "a.z01" gives "a.zip"; "a.zip" fails
  // on 'i' and "a.z1" on length.
  if (dot == std::string::npos || dot + 4 > name.size() || name[dot + 1] != 'z') return std::nullopt;
  for (size_t i = dot + 2; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
  return name.substr(0, dot) + ".zip";
}

}  // namespace

std::vector<TargetArchive> BackupSets::Select(const std::vector<std::string>& listing, const ArchiveName& names) {
  std::map<std::string, TargetArchive> byName;
  for (const std::string& name : listing) {
    int64_t date = 0;
    if (IsArchiveName(name, names, &date)) {
      // The map drops duplicate listing entries and orders archives by name, which the stable sort
      // by date keeps within a date.
      TargetArchive& a = byName[name];
      a.name = name;
      a.date = date;
    }
  }
  for (const std::string& name : listing) {
    auto owner = VolumeOwner(name);
    if (!owner) continue;
    auto it = byName.find(*owner);
    // Volumes whose archive was not accepted are dropped.
    if (it != byName.end()) it->second.volumes.push_back(name);
  }
  std::vector<TargetArchive> out;
  for (auto& [name, archive] : byName) {
    std::sort(archive.volumes.begin(), archive.volumes.end());
    out.push_back(std::move(archive));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const TargetArchive& a, const TargetArchive& b) { return a.date < b.date; });
  return out;
}

std::vector<std::pair<int64_t, std::string>> BackupSets::OrphanVolumes(const std::vector<std::string>& listing,
                                                                      const ArchiveName& names) {
  std::vector<std::pair<int64_t, std::string>> out;
  for (const std::string& name : listing) {
    auto owner = VolumeOwner(name);
    int64_t date = 0;
    if (!owner || !IsArchiveName(*owner, names, &date)) continue;
    // The owner must be a real archive name, but its absence from the listing makes the volume an
    // orphan.
    if (std::find(listing.begin(), listing.end(), *owner) == listing.end()) out.emplace_back(date, name);
  }
  return out;
}

std::vector<BackupSet> BackupSets::Group(const std::vector<TargetArchive>& archives) {
  std::vector<BackupSet> sets;
  for (size_t i = 0; i < archives.size(); ++i) {
    // Each full archive starts a set, and so does the first archive: I F I I F gives [0,0], [1,3],
    // [4,4].
    if (sets.empty() || archives[i].full) sets.push_back({i, i});
    else sets.back().last = i;
  }
  return sets;
}

size_t BackupSets::Removable(const std::vector<BackupSet>& sets, const std::vector<TargetArchive>& archives,
                             const KeepRules& rules, int64_t now) {
  if (rules.KeepsAll() || sets.size() <= 1) return 0;
  // Walking from the newest set back, the first set no rule keeps ends the
  // kept ones: the rules keep the newest sets only.
  size_t kept = 1;
  // kept counts sets from the newest; with 5 sets and keepSets 2, kept 1 passes, kept 2 breaks,
  // and 3 are removable. Age uses the set's newest archive.
  for (; kept < sets.size(); ++kept) {
    const BackupSet& set = sets[sets.size() - 1 - kept];
    const bool byCount = rules.keepSets > 0 && static_cast<int64_t>(kept) < rules.keepSets;
    const bool byAge = rules.keepDays > 0 && now - archives[set.last].date < rules.keepDays * kSecondsPerDay;
    if (!byCount && !byAge) break;
  }
  return sets.size() - kept;
}

std::optional<bool> BackupSets::CommentSaysFull(const std::string& comment) {
  size_t start = 0;
  while (start < comment.size()) {
    size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    const std::string line = comment.substr(start, end - start);
    start = end + 1;
    // The first line starting with "1057=" decides: 0 means full, any other value incremental.
    if (line.rfind("1057=", 0) == 0) return ParseProfileNumber(line.substr(5)) == 0;
  }
  return std::nullopt;
}

std::optional<bool> BackupSets::ReadIsFull(const std::string& path, const ZipFileFunctions& io) {
  std::unique_ptr<ZipReader> reader;
  if (ZipReader::Open(path, io, &reader) != kZipOk) return std::nullopt;
  // An archive that cannot be opened gives nullopt, like a comment without the key.
  return CommentSaysFull(reader->Comment());
}

}  // namespace stowline
