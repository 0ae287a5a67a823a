/*
 * Turns SLArchive's one command-line argument into a configuration path inside the application
 * folder and runs a single backup of it; rejected arguments and finished runs alike return 0.
 */
#include "archiver/ArchiverEntry.h"

#include <clocale>

#include "config/AppFolder.h"
#include "engine/CZipper.h"
#include "platform/Utf.h"

namespace stowline {

namespace {

constexpr size_t kPathUnits = 259;

}  // namespace

std::string ArchiverConfigurationPath(const std::string& argument, const std::string& appFolder) {
  if (appFolder.empty() || argument.empty() || argument == "." || argument == ".." ||
      argument.find('/') != std::string::npos)
    return "";
  std::u16string path = Utf8ToUtf16(appFolder + argument + ".slc");
  // The cut counts UTF-16 units, not UTF-8 bytes: a 300-digit argument yields exactly 259 units.
  if (path.size() > kPathUnits) path.resize(kPathUnits);
  return Utf16ToUtf8(path);
}

int RunArchiver(int argc, char** argv) {
  if (argc != 2) return 0;
  std::setlocale(LC_CTYPE, "");
  const std::string path = ArchiverConfigurationPath(argv[1], ApplicationFolder(false));
  if (path.empty()) return 0;
  CZipper engine(path);
  engine.Backup();
  return 0;
}

}  // namespace stowline
