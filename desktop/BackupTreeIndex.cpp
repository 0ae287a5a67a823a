/*
 * Builds a read-only tree of a backup's file names and answers path and name searches on it. Build
 * splits each "/"-separated name of the sorted FileMap into folder nodes and a file leaf, all held
 * in one vector with node 0 as the root. Each node records its parent, its row among the parent's
 * children and the ids of its own children. PathOf climbs the parents back to the root, and Search
 * scans every node except the root.
 */
#include "desktop/BackupTreeIndex.h"

#include <algorithm>
#include <string_view>

#include "fsenum/PathMatch.h"
#include "platform/Utf.h"

namespace stowline {

std::shared_ptr<const BackupTreeIndex> BackupTreeIndex::Build(const FileMap& files) {
  auto index = std::make_shared<BackupTreeIndex>();
  std::vector<Node>& nodes = index->nodes_;
  // The reserve assumes about one folder for every eight files, so that most builds never
  // reallocate.
  nodes.reserve(files.size() + files.size() / 8 + 1);
  // The root has an empty name and parent -1, and it is a folder.
  nodes.push_back(Node{"", -1, 0, true, 0, 0, {}});
  auto add = [&nodes](int32_t parent, std::string_view name, bool folder) {
    const auto id = static_cast<int32_t>(nodes.size());
    Node node;
    node.name = std::string(name);
    node.parent = parent;
    node.folder = folder;
    // The row is the child's index in its parent's list, taken before the push makes it true.
    node.row = static_cast<int32_t>(nodes[static_cast<size_t>(parent)].children.size());
    nodes[static_cast<size_t>(parent)].children.push_back(id);
    nodes.push_back(std::move(node));
    return id;
  };
  // The map is sorted, so the members of a folder come together: the folders
  // of the previous name are kept and only the differing tail is made.
  std::vector<int32_t> chain{kRoot};
  std::vector<std::string_view> chainNames;
  for (const auto& [name, info] : files) {
    std::vector<std::string_view> parts;
    // Empty parts from leading, doubled or trailing slashes are skipped, so "a//b/" yields "a" and
    // "b".
    for (size_t start = 0; start <= name.size();) {
      size_t end = name.find('/', start);
      if (end == std::string::npos) end = name.size();
      if (end > start) parts.emplace_back(name.data() + start, end - start);
      start = end + 1;
    }
    if (parts.empty()) continue;
    size_t common = 0;
    while (common < chainNames.size() && common + 1 < parts.size() && chainNames[common] == parts[common]) ++common;
    chain.resize(common + 1);
    chainNames.resize(common);
    for (size_t i = common; i + 1 < parts.size(); ++i) {
      chain.push_back(add(chain.back(), parts[i], true));
      chainNames.push_back(parts[i]);
    }
    const int32_t file = add(chain.back(), parts.back(), false);
    // Only file leaves carry a size and time; folder nodes keep their zero values.
    nodes[static_cast<size_t>(file)].size = info.size;
    nodes[static_cast<size_t>(file)].time = info.fileTime;
    ++index->files_;
  }
  return index;
}

std::string BackupTreeIndex::PathOf(int32_t node) const {
  std::vector<const std::string*> names;
  for (int32_t n = node; n > kRoot; n = At(n).parent) names.push_back(&At(n).name);
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path.push_back('/');
    path += **it;
  }
  return path;
}

std::vector<int32_t> BackupTreeIndex::Search(const std::string& text) const {
  std::vector<int32_t> found;
  if (text.empty()) return found;
  // Text containing "*" or "?" is matched against the bare node name by PathMatchSpec; any other
  // text is a substring match that ignores ASCII case.
  const bool wildcard = text.find_first_of("*?") != std::string::npos;
  for (size_t i = 1; i < nodes_.size(); ++i) {
    const std::string& name = nodes_[i].name;
    bool match;
    if (wildcard) {
      match = PathMatchSpec(name, text);
    } else {
      match = std::search(name.begin(), name.end(), text.begin(), text.end(), [](char a, char b) {
                return AsciiLower(static_cast<unsigned char>(a)) == AsciiLower(static_cast<unsigned char>(b));
              }) != name.end();
    }
    // Ids are added in node order, so a folder always comes before anything inside it.
    if (match) found.push_back(static_cast<int32_t>(i));
  }
  return found;
}

}  // namespace stowline
