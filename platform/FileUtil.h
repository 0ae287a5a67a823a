// Small whole-file helpers over POSIX descriptors.
#pragma once

#include <sys/types.h>

#include <optional>
#include <functional>
#include <string>
#include <string_view>

namespace stowline {

// The whole content of an open descriptor from offset 0, or nullopt on error.
std::optional<std::string> ReadAll(int fd);
// The whole content of a file, or nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::string& path);
// Writes every byte, retrying short writes and EINTR.
bool WriteAll(int fd, std::string_view bytes);

// Writes `bytes` to a new temporary file beside `path`, syncs it, gives it
// `mode` and renames it over `path`. Readers see the old or the new file whole.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

// Creates or truncates a file private to the user (mode 0600, links not
// followed) and writes `bytes` while holding an exclusive lock on it.
bool WritePrivateFile(const std::string& path, std::string_view bytes);
// The same, with the content handed over in pieces: `fill` calls `write` for
// each piece and says false to give up.
bool WritePrivateFile(const std::string& path,
                      const std::function<bool(const std::function<bool(std::string_view)>& write)>& fill);

bool PathExists(const std::string& path);
// Removes a file (never a folder); true when it is gone afterwards.
bool RemoveFile(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsSymbolicLink(const std::string& path);
// The folder part of a path ("" when there is no "/"), without the trailing "/".
std::string DirName(const std::string& path);
// The text after the last "/".
std::string BaseName(const std::string& path);

}  // namespace stowline
