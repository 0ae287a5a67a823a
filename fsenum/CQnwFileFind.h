// Lists the entries of one folder that match a wildcard pattern.
//
//   CQnwFileFind find;
//   bool more = find.FindFile("/home/ann/Docs/*.*");
//   while (more) {
//     more = find.FindNextFile();   // false: this is the last entry
//     ... find.GetFileName(), find.IsDirectory(), find.GetLength() ...
//   }
//
// Sizes, times and attributes come from the listing (statx), never from
// opening a file. A symbolic link is listed as a link (whatever it points to,
// if anything) and never followed, so there are no cycles; FIFOs, sockets and
// devices are not listed, so nobody ever opens them. Paths of any length work.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "fsenum/DirectoryReader.h"
#include "fsenum/FileEntry.h"
#include "platform/UniqueFd.h"

namespace stowline {

class CQnwFileFind {
 public:
  CQnwFileFind() = default;
  CQnwFileFind(const CQnwFileFind&) = delete;
  CQnwFileFind& operator=(const CQnwFileFind&) = delete;
  virtual ~CQnwFileFind();

  // `name` is a folder followed by "/" and a pattern ("*.*" when empty). True
  // when at least one entry was found; FindNextFile makes it current.
  bool FindFile(const std::string& name = "");
  // Without details folders are listed by name and type alone (no times or
  // attributes but the directory bit): a walk that only enters them saves a
  // status call for each. Files always come with everything.
  void SetFolderDetails(bool details) { reader_.SetFolderDetails(details); }
  // Makes the next entry current; false when it is the last one.
  bool FindNextFile();
  void Close();

  std::string GetFileName() const { return current_.name; }
  std::string GetFilePath() const;
  std::string GetFileTitle() const;
  const std::string& GetRoot() const { return root_; }
  bool IsDots() const { return current_.IsDots(); }
  bool IsDirectory() const { return current_.IsDirectory(); }
  bool MatchesMask(uint32_t mask) const { return (current_.attributes & mask) != 0; }
  uint64_t GetLength() const { return current_.size; }
  // The current entry's times, made safe by ClampFileTime; false without one.
  bool GetLastWriteTime(int64_t& seconds) const;
  bool GetLastAccessTime(int64_t& seconds) const;
  bool GetCreationTime(int64_t& seconds) const;
  const FileEntry& Current() const { return current_; }

 private:
  bool Start(UniqueFd folder);
  // Reads ahead to the next listable entry that matches the pattern.
  std::optional<FileEntry> ReadEntry();

  UniqueFd folder_;
  DirectoryReader reader_;
  std::string root_;
  std::string pattern_;
  FileEntry current_;
  std::optional<FileEntry> next_;
  bool hasCurrent_ = false;
};

}  // namespace stowline
