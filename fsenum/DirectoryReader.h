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
// folders without a status call.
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

 private:
  // The next raw record; false at the end or on an error.
  bool NextName(std::string* name, unsigned char* type);

  int folder_ = -1;
  std::unique_ptr<char[]> listing_;  // getdents64 records
  size_t listingPos_ = 0;
  size_t listingEnd_ = 0;
  bool folderDetails_ = true;
};

}  // namespace stowline
