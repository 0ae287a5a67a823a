/*
 * Runs short rclone commands to their end and turns what they leave into a list or a pass with
 * status text. Remotes come from the lines of "listremotes"; folders and the write test each use a
 * fresh RcloneRemote, so no listing cached elsewhere is reused. The write test lists first, then
 * streams a fixed text through "rcat" and deletes the file again.
 */
#include "targets/RcloneProbe.h"

#include <algorithm>

#include "targets/RcloneFailure.h"
#include "targets/RcloneRemote.h"

namespace stowline {

namespace {

constexpr const char* kWriteTestName = ".stowline-write-test";

// A command that never started gives "Failure - " plus the reason; one that ran and exited
// non-zero gives the status text of `phase`.
bool Run(const std::vector<std::string>& args, RclonePhase phase, RcloneResult& result,
         std::string& error) {
  std::string why;
  if (!RcloneProcess::Run(args, result, why)) {
    error = "Failure - " + why;
    return false;
  }
  if (result.exitCode == 0) return true;
  error = RcloneFailureText(phase, result);
  return false;
}

// Makes `location` a prefix a file name can follow: "gd:backups" becomes "gd:backups/", while
// "gd:" and "gd:backups/" stay as they are.
std::string Folder(const std::string& location) {
  if (location.empty() || location.back() == ':' || location.back() == '/') return location;
  return location + "/";
}

}  // namespace

bool ListRcloneRemotes(std::vector<std::string>& remotes, std::string& error) {
  remotes.clear();
  RcloneResult result;
  if (!Run({"listremotes"}, RclonePhase::kConnect, result, error)) return false;
  size_t start = 0;
  while (start < result.output.size()) {
    size_t end = result.output.find('\n', start);
    if (end == std::string::npos) end = result.output.size();
    std::string line = result.output.substr(start, end - start);
    start = end + 1;
    // Only lines ending in ':' are remote names; blank lines and a last line with no newline are
    // handled by the loop above.
    if (!line.empty() && line.back() == ':') remotes.push_back(line);
  }
  return true;
}

bool ListRcloneFolders(const std::string& location, std::vector<std::string>& folders,
                       std::string& error) {
  folders.clear();
  RcloneRemote remote;
  std::vector<RcloneEntry> entries;
  if (!remote.List(location, entries, RclonePhase::kConnect, error)) return false;
  for (const RcloneEntry& entry : entries) {
    if (!entry.isFile) folders.push_back(entry.name);
  }
  std::sort(folders.begin(), folders.end());
  return true;
}

bool TestRcloneFolder(const std::string& location, std::string& error) {
  RcloneRemote remote;
  std::vector<RcloneEntry> entries;
  // Listing first makes an unreachable remote fail in the connect phase before anything is
  // uploaded; a folder not made yet lists empty, so the test goes on and rcat creates it.
  if (!remote.List(location, entries, RclonePhase::kConnect, error)) return false;
  const std::string path = Folder(location) + kWriteTestName;
  std::string why;
  std::unique_ptr<RcloneProcess> upload = RcloneProcess::Start({"rcat", "--", path}, true, why);
  if (!upload) {
    error = "Failure - " + why;
    return false;
  }
  static const char kText[] = "Stowline checks that archives can be written here.\n";
  // sizeof counts the terminating NUL, which is not written.
  upload->Write(kText, sizeof kText - 1);
  upload->CloseInput();
  RcloneResult result;
  result.exitCode = upload->Wait();
  result.errorLine = upload->ErrorLine();
  if (result.exitCode != 0) {
    error = RcloneFailureText(RclonePhase::kUpload, result);
    return false;
  }
  // The outcome rests on removing the test file; a file that is already gone counts as removed.
  return remote.Delete(path, error);
}

}  // namespace stowline
