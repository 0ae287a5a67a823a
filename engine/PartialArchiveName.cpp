#include "engine/PartialArchiveName.h"

#include <cctype>

#include "engine/ArchiveName.h"
#include "fsenum/PathMatch.h"

namespace stowline {

namespace {

// The configuration file's name without ".slc", cut to characters that are
// safe in any target's file names and never act as wildcards.
std::string ConfigurationTag(const std::string& configurationPath) {
  size_t slash = configurationPath.rfind('/');
  std::string name = configurationPath.substr(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  std::string tag;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') tag += c;
  }
  return tag.empty() ? "0" : tag;
}

}  // namespace

PartialArchiveName::PartialArchiveName(const std::string& configurationPath,
                                       const std::string& pattern)
    : suffix_(".stowline-" + ConfigurationTag(configurationPath) + ".partial") {
  // Archive names always end in an extension (".zip" unless the pattern
  // gives its own); volumes replace it with ".z01", ".z02", ...
  const std::string wildcard = ArchiveName(pattern).WildcardName();
  size_t dot = wildcard.rfind('.');
  wildcard_ = (dot == std::string::npos ? wildcard : wildcard.substr(0, dot)) + ".z??";
  // ";" would split the wildcard into several for the matcher.
  for (char& c : wildcard_)
    if (c == ';') c = '?';
}

bool PartialArchiveName::IsLeftover(const std::string& fileName) const {
  if (fileName.size() <= suffix_.size() ||
      fileName.compare(fileName.size() - suffix_.size(), suffix_.size(), suffix_) != 0)
    return false;
  return PathMatchSpec(std::string_view(fileName).substr(0, fileName.size() - suffix_.size()),
                       wildcard_);
}

}  // namespace stowline
