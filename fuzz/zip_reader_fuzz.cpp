// libFuzzer target for the ZIP reader. The input is an archive's volume set
// in the format of ZipMemoryFiles::PutVolumeSet ("SLVOLUME" between the
// volumes, the final ".zip" last; a single piece stands for every volume).
// Each member is listed, opened, read and closed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/ZipMemoryFiles.h"
#include "engine/ZipReader.h"

namespace {

void WalkArchive(const uint8_t* data, size_t size) {
  stowline::ZipMemoryFiles files;
  files.PutVolumeSet(std::string_view(reinterpret_cast<const char*>(data), size));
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
