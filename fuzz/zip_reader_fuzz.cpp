// libFuzzer target for the ZIP reader: the input is the final ".zip" file;
// every earlier volume name resolves to the same bytes, so that volume
// switching is exercised too. Each member is listed, opened, read and closed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/ZipMemoryFiles.h"
#include "engine/ZipReader.h"

namespace {

void WalkArchive(const uint8_t* data, size_t size) {
  stowline::ZipMemoryFiles files;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"a.zip", "a.z01", "a.z02", "a.z03"}) files.Put(name, bytes);
  std::unique_ptr<stowline::ZipReader> reader;
  if (stowline::ZipReader::Open("a.zip", files.Functions(), &reader) != stowline::kZipOk) return;
  unsigned char buffer[16384];
  int members = 0;
  for (int r = reader->GoToFirstMember(); r == stowline::kZipOk && members < 100000;
       r = reader->GoToNextMember(), ++members) {
    stowline::ZipMemberEntry entry;
    reader->GetMemberInfo(&entry);
    if (reader->OpenMember() != stowline::kZipOk) continue;
    while (reader->ReadMember(buffer, sizeof(buffer)) > 0) {
    }
    reader->CloseMember();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WalkArchive(data, size);
  return 0;
}
