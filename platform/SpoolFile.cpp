/*
 * Provides an unnamed temporary file that is appended to and read back by offset. size_ is both
 * the file's length and the next write position, since Append writes with pwrite at size_ instead
 * of using the descriptor's own offset.
 */
#include "platform/SpoolFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace stowline {

std::optional<SpoolFile> SpoolFile::Create() {
  const char* tmp = std::getenv("TMPDIR");
  // When TMPDIR's file system cannot make an O_TMPFILE file, /tmp is tried next; with TMPDIR unset
  // or empty, /tmp is simply tried twice.
  for (std::string folder : {std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp"), std::string("/tmp")}) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return SpoolFile(UniqueFd(fd));
  }
  return std::nullopt;
}

bool SpoolFile::Append(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd_.Get(), p, size, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    size_ += static_cast<uint64_t>(n);
  }
  return true;
}

bool SpoolFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
  char* p = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = ::pread(fd_.Get(), p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means the range runs past the end of the file, so a read beyond Size() fails
    // instead of looping.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace stowline
