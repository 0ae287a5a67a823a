// Reads the entries of an open folder, a getdents64 buffer at a time, with
// the details the finders report.
//
//   DirectoryReader reader;
//   reader.Reset(folder);              // not owned; read from its position
//   while (auto entry = reader.NextEntry("*")) ... entry->name ...
//
// A status call (statx, never following a link) gives each entry its size,
// times and attributes. FIFOs, sockets, devices and entries that vanished
// meanwhile are passed over. "." and ".." come as they are listed, as
// folders without a status call. An entry whose status call fails for
// another reason (a folder that may be read but not searched) is passed
// over too, and Error() says so: the listing is then incomplete.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "fsenum/FileEntry.h"

namespace stowline {

class DirectoryReader {
 public:
  DirectoryReader() = default;
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // Reads `folder` from here on, forgetting any records of another.
  void Reset(int folder);
  // Without details folders come by name and type alone (no times or
  // attributes but the directory bit), saving a status call each, unless the
  // file system gives no type. Files always come with everything.
  void SetFolderDetails(bool details) { folderDetails_ = details; }
  // The next entry whose name matches `pattern` ("*" or "*.*" for all);
  // nothing at the end of the folder or on a read error.
  std::optional<FileEntry> NextEntry(const std::string& pattern);
  // The errno of the first failure since Reset that left entries out (a
  // failed read of the folder or status call of an entry); 0 when none did.
  int Error() const { return error_; }

 private:
  // The next raw record; false at the end or on an error.
  bool NextName(std::string* name, unsigned char* type);
  void Failed(int error) {
    if (error_ == 0) error_ = error;
  }

  int folder_ = -1;
  std::unique_ptr<char[]> listing_;  // getdents64 records
  size_t listingPos_ = 0;
  size_t listingEnd_ = 0;
  bool folderDetails_ = true;
  int error_ = 0;
};

}  // namespace stowline
