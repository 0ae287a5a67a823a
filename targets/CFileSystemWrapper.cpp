/*
 * Implements the folder target on the local file system. PreparePath checks the folder and
 * normalises it to end in "/". The find calls go through a CQnwFileFind owned by the object, while
 * delete, rename and attribute checks call POSIX directly.
 */
#include "targets/CFileSystemWrapper.h"

#include <stdio.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileUtil.h"
#include "targets/FolderFileFunctions.h"
#include "targets/TransferState.h"

namespace stowline {

void* CFileSystemWrapper::GetFileFunctions(ZipFileFunctions& out) {
  FillFolderFileFunctions(out);
  return nullptr;
}

bool CFileSystemWrapper::PreparePath(std::string& path, std::string&, std::string& error) {
  // A lone "/" is kept; "/mnt/nas/" becomes "/mnt/nas", is checked, then gets its "/" back.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || !IsDirectory(path)) {
    error = "Failure - Target directory doesn't exist (" + path + ")";
    return false;
  }
  if (path.back() != '/') path += '/';
  return true;
}

void CFileSystemWrapper::DeleteFile(const std::string& path) {
  // Like the remote targets, a removal that fails says so; a file that is
  // already gone needs no removal.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    LastTransferError = "Failure - Couldn't delete file (" + path + "): " + std::strerror(errno);
}

// The directory needs its trailing "/", as PreparePath leaves it. This always reports success,
// with found false when nothing matches.
bool CFileSystemWrapper::FindFirst(bool& found, const std::string& directory, std::string&) {
  found = finder_.FindFile(directory + "*.*");
  return true;
}

void CFileSystemWrapper::FindNext(bool& more, bool& isFile, std::string& name, uint64_t& size) {
  more = finder_.FindNextFile();
  // Dot entries and subfolders come back with isFile false so callers can skip them.
  isFile = !finder_.IsDots() && !finder_.IsDirectory();
  name = finder_.GetFileName();
  size = finder_.GetLength();
}

void CFileSystemWrapper::FindClose() { finder_.Close(); }

uint32_t CFileSystemWrapper::GetAttributes(const std::string& path) {
  struct stat st;
  // Any stat failure counts as missing.
  if (::stat(path.c_str(), &st) != 0) return kAttributeMissing;
  return S_ISDIR(st.st_mode) ? kAttributeDirectory : kAttributeNormal;
}

bool CFileSystemWrapper::RenameFile(const std::string& from, const std::string& to) {
  // A failed rename returns false without recording a reason.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace stowline
