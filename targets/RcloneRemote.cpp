/*
 * Runs one rclone command per operation through RcloneProcess::Run and turns exit codes and
 * lsjson's JSON into results. List caches the last successful listing under its exact folder
 * string, and Size answers from it when the path's parent matches. Otherwise Size runs "lsjson
 * --stat". Move and Delete call Forget before changing the remote. CheckFreeSpace runs "about
 * --json" at most once per RcloneRemote.
 */
#include "targets/RcloneRemote.h"

#include "cloud/JsonDocument.h"

namespace stowline {

namespace {

// rclone's exit codes for a directory and for a file that does not exist.
constexpr int kRcloneDirectoryNotFound = 3;
constexpr int kRcloneFileNotFound = 4;

// exitCode stays -1 and the reason becomes the error line, so the status text can describe a
// command that never ran.
RcloneResult NotStarted(const std::string& why) {
  RcloneResult result;
  result.errorLine = why;
  return result;
}

// Runs `args`; false with the status text of `phase` when rclone failed.
bool RunOrFail(const std::vector<std::string>& args, RclonePhase phase, RcloneResult& result,
               std::string& error) {
  std::string why;
  if (!RcloneProcess::Run(args, result, why)) {
    // A missing rclone is reported in its own words rather than in the phase's wording.
    error = why == kRcloneMissingText ? "Failure - " + why
                                      : RcloneFailureText(phase, NotStarted(why));
    return false;
  }
  if (result.exitCode == 0) return true;
  error = RcloneFailureText(phase, result);
  return false;
}

}  // namespace

// "gd:a/b/c.zip" gives "gd:a/b", "gd:c.zip" gives "gd:", and "c.zip" with no colon gives "".
std::string RcloneRemote::ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t colon = path.find(':');
  if (slash != std::string::npos && (colon == std::string::npos || slash > colon))
    return path.substr(0, slash);
  return colon == std::string::npos ? std::string() : path.substr(0, colon + 1);
}

// The cut is at the last slash unless the colon comes after it: "gd:a/c.zip" and "gd:c.zip" both
// give "c.zip".
std::string RcloneRemote::NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t colon = path.find(':');
  size_t cut = slash;
  if (cut == std::string::npos || (colon != std::string::npos && colon > cut)) cut = colon;
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// An entry counts as a file unless IsDir is the boolean true; entries without a name are dropped,
// and a root that is no array fails.
bool ParseRcloneListing(const std::string& json, std::vector<RcloneEntry>& entries) {
  entries.clear();
  JsonDocument doc;
  if (!doc.Parse(json) || doc.root() == nullptr || doc.root()->type != json_array) return false;
  for (size_t i = 0; i < JsonLength(doc.root()); ++i) {
    const json_value* item = JsonElement(doc.root(), i);
    RcloneEntry entry;
    entry.name = JsonText(JsonMember(item, "Name"));
    const json_value* isDir = JsonMember(item, "IsDir");
    entry.isFile = !(isDir && isDir->type == json_boolean && isDir->u.boolean);
    entry.size = JsonUnsigned(JsonMember(item, "Size"));
    if (!entry.name.empty()) entries.push_back(std::move(entry));
  }
  return true;
}

bool RcloneRemote::List(const std::string& folder, std::vector<RcloneEntry>& entries,
                        RclonePhase phase, std::string& error) {
  // The key is the exact string, so "gd:a" and "gd:a/" are listed apart.
  if (listed_ && listed_->folder == folder) {
    entries = listed_->entries;
    return true;
  }
  RcloneResult result;
  std::vector<std::string> args = {"lsjson", "--no-modtime", "--no-mimetype", "--", folder};
  if (!RunOrFail(args, phase, result, error)) {
    // A folder not made yet holds no archives; the first upload makes it.
    if (result.exitCode != kRcloneDirectoryNotFound) return false;
    result.output = "[]";
    error.clear();
  }
  // Unreadable output is reported as exit code 2 with its own error line.
  if (!ParseRcloneListing(result.output, entries)) {
    result.exitCode = 2;
    result.errorLine = "rclone lsjson gave no listing";
    error = RcloneFailureText(phase, result);
    return false;
  }
  // Only a successful listing is kept, including the empty one of a missing folder.
  listed_ = Listing{folder, entries};
  return true;
}

// The trailing "/" is dropped so "gd:a/" matches ParentOf's "gd:a"; the size check keeps a lone
// "/" whole. A name not in the listing falls through to one "lsjson --stat".
bool RcloneRemote::Size(const std::string& path, uint64_t& size, std::string& error) {
  // The listed folder carries the "/" that the engine's paths are built on.
  std::string listedFolder = listed_ ? listed_->folder : std::string();
  if (listedFolder.size() > 1 && listedFolder.back() == '/') listedFolder.pop_back();
  if (listed_ && listedFolder == ParentOf(path)) {
    const std::string name = NameOf(path);
    for (const RcloneEntry& entry : listed_->entries) {
      if (entry.isFile && entry.name == name) {
        size = entry.size;
        return true;
      }
    }
  }
  RcloneResult result;
  if (!RunOrFail({"lsjson", "--stat", "--no-mimetype", "--", path}, RclonePhase::kOpen, result,
                 error))
    return false;
  std::vector<RcloneEntry> entries;
  // "--stat" prints a single object, so it is wrapped in brackets to reuse the list parser; a
  // folder or unreadable output is reported as file-not-found.
  if (!ParseRcloneListing("[" + result.output + "]", entries) || entries.size() != 1 ||
      !entries[0].isFile) {
    result.exitCode = kRcloneFileNotFound;
    result.errorLine = "not a file: " + path;
    error = RcloneFailureText(RclonePhase::kOpen, result);
    return false;
  }
  size = entries[0].size;
  return true;
}

bool RcloneRemote::Move(const std::string& from, const std::string& to, std::string& error) {
  Forget();
  RcloneResult result;
  return RunOrFail({"moveto", "--", from, to}, RclonePhase::kClose, result, error);
}

bool RcloneRemote::Delete(const std::string& path, std::string& error) {
  Forget();
  RcloneResult result;
  if (RunOrFail({"deletefile", "--", path}, RclonePhase::kDelete, result, error)) return true;
  // A missing file, known by exit code or by rclone's wording, counts as deleted and clears the
  // error.
  if (result.exitCode == kRcloneFileNotFound || result.exitCode == kRcloneDirectoryNotFound ||
      result.errorLine.find("not found") != std::string::npos ||
      result.errorLine.find("doesn't exist") != std::string::npos) {
    error.clear();
    return true;
  }
  return false;
}

bool RcloneRemote::CheckFreeSpace(const std::string& folder, std::string& error) {
  if (freeSpaceChecked_) return true;
  // Set before the command, so a check that fails or cannot be answered is not asked again.
  freeSpaceChecked_ = true;
  RcloneResult result;
  std::string ignored;
  // Many remotes cannot tell; their uploads fail by themselves when full.
  if (!RunOrFail({"about", "--json", "--", folder}, RclonePhase::kOpen, result, ignored))
    return true;
  JsonDocument doc;
  if (!doc.Parse(result.output)) return true;
  const json_value* free = JsonMember(doc.root(), "free");
  if (free == nullptr || (free->type != json_integer && free->type != json_double)) return true;
  const uint64_t bytes = JsonUnsigned(free);
  // Only a numeric "free" below 1 MiB fails: 524288 reported gives "... 524288 bytes free at" the
  // folder.
  if (bytes >= kMinimumFreeBytes) return true;
  error = "Failure - The rclone remote is full: " + std::to_string(bytes) + " bytes free at " +
          folder;
  return false;
}

}  // namespace stowline
