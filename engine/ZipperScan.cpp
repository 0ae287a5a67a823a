// The source scan: the selection walked through the filters into the folder
// list and the pending files.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/CZipperImplementation.h"

namespace stowline {

namespace {

// The folder containing a path ("" for a path directly under "/").
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// The deepest folder that contains every selected path. Linux paths are
// case-sensitive, so they are compared exactly.
std::string CZipperImplementation::CommonRoot() const {
  if (selection_.empty()) return "";
  auto it = selection_.begin();
  std::string root = ParentOf(it->first);
  for (++it; it != selection_.end(); ++it) {
    std::string q = it->first;
    while (q != root) {
      if (q.size() < root.size()) root = ParentOf(root);
      else q = ParentOf(q);
    }
  }
  return root;
}

// The relative name under which a path is stored: the part below the common
// root, or the whole path without its leading "/" when the root is empty.
std::string CZipperImplementation::MemberName(const std::string& path, size_t rootLength) const {
  std::string name = rootLength > 0 ? path.substr(std::min(rootLength + 1, path.size())) : path;
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '/' && (out.empty() || out.back() == '/')) continue;  // no empty components
    out.push_back(c);
  }
  return out;
}

// Folders are listed on worker threads ahead of the scan; a few suffice to
// keep the kernel busy.
unsigned CZipperImplementation::ScanWorkers() {
  constexpr unsigned kMaxScanThreads = 4;
  const unsigned threads = std::min(WorkerThreads(), kMaxScanThreads);
  return threads > 0 ? threads - 1 : 0;
}

// MemberName of an entry of `folder`, made from the folder's member name when
// that is a plain "name/" (every folder but a selected "/"). The scan and the
// archive's members both name files this way.
std::string CZipperImplementation::FileMemberName(const FolderInfo& folder, const std::string& name,
                                                  size_t rootLength) const {
  const std::string& prefix = folder.memberName;
  if (prefix.size() > 1 && prefix[prefix.size() - 2] != '/') return prefix + name;
  return MemberName(folder.path + "/" + name, rootLength);
}

void CZipperImplementation::BeginScan() {
  auto first = std::find_if(selection_.begin(), selection_.end(),
                            [this](const auto& item) { return missingSources_.count(item.first) == 0; });
  if (first == selection_.end() || ScanWorkers() == 0) return;
  const auto& [path, code] = *first;
  target_->PrepareSourcePath(path);
  firstWalk_ = std::make_unique<TreeWalk>(ScanWorkers(), code == "3");
  firstWalkRoot_ = firstWalk_->Root(path);
}

bool CZipperImplementation::ScanSelection() {
  const size_t rootLength = CommonRoot().size();
  bool result = true;
  for (const auto& [path, code] : selection_) {
    if (!result) break;
    if (IsStopRequested()) break;
    if (missingSources_.count(path) != 0) continue;
    const bool recurse = code == "3";
    std::unique_ptr<TreeWalk> walk = std::move(firstWalk_);
    TreeWalk::Folder* root = std::exchange(firstWalkRoot_, nullptr);
    if (!walk) {
      target_->PrepareSourcePath(path);
      walk = std::make_unique<TreeWalk>(ScanWorkers(), recurse);
      root = walk->Root(path);
    }
    result = ScanFolder(*walk, root, path, MemberName(path, rootLength), recurse, rootLength, true);
  }
  firstWalk_.reset();
  return result;
}

bool CZipperImplementation::ScanFolder(TreeWalk& walk, TreeWalk::Folder* listing, const std::string& path,
                                       std::string memberName, bool recurse, size_t rootLength, bool isRoot) {
  if (!writer_) return false;
  folders_.push_back(std::make_unique<FolderInfo>(FolderInfo{path, std::move(memberName) + "/"}));
  auto self = std::prev(folders_.end());
  FolderInfo* folder = self->get();
  if (folder->memberName.size() > ZipWriter::kMaxNameBytes) LeaveOut(*folder, NameTooLong(path));
  const size_t pendingBefore = pendingFiles_.size();
  const size_t foldersBefore = folders_.size();
  // Asked before the subfolders are: the archives hold folders in this order.
  const bool archived = incremental_ && archivedFolders_.Contains(folder->memberName);

  bool result = true;
  bool stopped = false;
  while (!stopped && result) {
    const std::vector<TreeWalk::Entry>* entries = walk.Next(listing);
    if (entries == nullptr) break;
    for (const TreeWalk::Entry& e : *entries) {
      if (IsStopRequested()) {
        stopped = true;
        break;
      }
      if (!e.entry.IsDirectory()) {
        result = AddFileCandidate(folder, e.entry, rootLength);
      } else if (recurse && e.subfolder != nullptr) {
        result = ScanFolder(walk, e.subfolder, path + "/" + e.entry.name,
                            FileMemberName(*folder, e.entry.name, rootLength), recurse, rootLength, false);
      }
      if (!result) break;
    }
  }
  // What the walk could not list is named, and the folder is not stored as
  // if it were whole (a restore would show it complete).
  if (!stopped && result && TreeWalk::Error(listing) != 0) {
    const std::string text = "Failure - Couldn't read folder (" + path + "): " + std::strerror(TreeWalk::Error(listing));
    statusOverride_ = text;
    LeaveOut(*folder, text);
  }
  walk.Done(listing);
  FinishFolder(self, pendingBefore, foldersBefore, archived, isRoot, rootLength);
  return result;
}

bool CZipperImplementation::AddFileCandidate(const FolderInfo* folder, const FileEntry& entry,
                                             size_t rootLength) {
  ++filesConsidered_;
  if (!filter_.MatchesNameFilter(entry.name) || !filter_.MatchesFilters(entry, startTime_)) return true;
  const std::string memberName = FileMemberName(*folder, entry.name, rootLength);
  if (memberName.size() > ZipWriter::kMaxNameBytes) {
    logLines_.push_back(NameTooLong(folder->path + "/" + entry.name));
    ++filesFailed_;
    return true;
  }
  if (NeedsBackup(memberName, entry)) {
    pendingFiles_.push_back(
        CQnwNetFindWrapper{entry.name, folder, entry.attributes, static_cast<uint32_t>(rootLength), entry.IsLink()});
    scannedBytes_ += entry.size;
    meter_.Found();
    NotifyProgress("Scanning folders...", 0, false);
  }
  return true;
}

std::string CZipperImplementation::NameTooLong(const std::string& path) {
  return "Failure - Name too long for an archive (" + path + ")";
}

// A folder the archive does not hold: named in the log with `text`, counted,
// and never claimed as added.
void CZipperImplementation::LeaveOut(FolderInfo& folder, const std::string& text) {
  logLines_.push_back(text);
  if (!folder.leftOut) ++foldersFailed_;
  folder.leftOut = true;
}

// Incremental runs skip a file only when the newest archived copy has its
// size and a time at or after its last write. The time is compared in the
// steps the archive counted it in: exactly where the member carries an exact
// time, else cut to the even second MS-DOS time can hold.
bool CZipperImplementation::NeedsBackup(const std::string& memberName, const FileEntry& entry) {
  if (!incremental_) return true;
  const CFileInfo* found = catalogue_.Find(memberName);
  if (found == nullptr || found->size != entry.size) return true;
  const CFileInfo& known = *found;
  bool unchanged;
  if (known.fileTimeStep != 0) {
    const uint32_t nanoseconds = entry.lastWriteNanoseconds - entry.lastWriteNanoseconds % known.fileTimeStep;
    unchanged = ZipTimestamp{entry.lastWriteTime, nanoseconds} <=
                ZipTimestamp{known.fileTime, known.fileTimeNanoseconds};
  } else {
    int64_t written = ClampFileTime(entry.lastWriteTime);
    written -= ((written % 2) + 2) % 2;
    unchanged = known.fileTime >= written;
  }
  if (unchanged) ++filesSkipped_;
  return !unchanged;
}

void CZipperImplementation::FinishFolder(std::list<std::unique_ptr<FolderInfo>>::iterator folder,
                                         size_t pendingBefore, size_t foldersBefore, bool archived,
                                         bool isRoot, size_t rootLength) {
  if (incremental_ && pendingFiles_.size() == pendingBefore && folders_.size() == foldersBefore && archived) {
    folders_.erase(folder);
    return;
  }
  if (!isRoot) return;
  // Every folder is preceded by its ancestors below the common root.
  auto insertAt = folder;
  for (std::string ancestor = ParentOf((*folder)->path); ancestor.size() > rootLength;
       ancestor = ParentOf(ancestor)) {
    bool listed = false;
    for (const auto& f : folders_) listed = listed || f->path == ancestor;
    if (listed) continue;
    insertAt = folders_.insert(
        insertAt, std::make_unique<FolderInfo>(FolderInfo{ancestor, MemberName(ancestor, rootLength) + "/"}));
  }
}

}  // namespace stowline
