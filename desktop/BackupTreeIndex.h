// The members of one backup date as a tree of folders and files, built once
// from the listing's file map (off the window's thread: a date may hold a
// million members) and then only read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BackupTypes.h"

namespace stowline {

class BackupTreeIndex {
 public:
  struct Node {
    std::string name;
    int32_t parent = -1;
    int32_t row = 0;  // position among the parent's children
    bool folder = false;
    uint64_t size = 0;
    int64_t time = 0;
    std::vector<int32_t> children;
  };
  static constexpr int32_t kRoot = 0;

  static std::shared_ptr<const BackupTreeIndex> Build(const FileMap& files);

  const Node& At(int32_t node) const { return nodes_[static_cast<size_t>(node)]; }
  size_t Size() const { return nodes_.size(); }
  size_t FileCount() const { return files_; }
  // The member name of a node ("source/docs/a.txt"; a folder's without "/").
  std::string PathOf(int32_t node) const;
  // Files and folders whose name holds `text` (ASCII case ignored), or matches
  // it as a wildcard pattern when it has "*" or "?", in tree order.
  std::vector<int32_t> Search(const std::string& text) const;

 private:
  std::vector<Node> nodes_;
  size_t files_ = 0;
};

}  // namespace stowline
