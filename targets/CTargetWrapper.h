// Where archives go. The engine holds exactly one target and reaches its
// storage only through these operations and the I/O table it hands out.
// Errors come back as false plus a text beginning "Failure - "; nothing throws.
#pragma once

#include <cstdint>
#include <string>

#include "targets/ZipFileFunctions.h"

namespace stowline {

// Attribute answers of GetAttributes, in the Windows encoding.
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeNormal = 0x80;
inline constexpr uint32_t kAttributeMissing = 0xFFFFFFFF;

class CTargetWrapper {
 public:
  CTargetWrapper() = default;
  CTargetWrapper(const CTargetWrapper&) = delete;
  CTargetWrapper& operator=(const CTargetWrapper&) = delete;
  virtual ~CTargetWrapper() = default;

  // True: the ZIP writer streams and never seeks back.
  virtual bool IsSequential() { return true; }
  // Fills the archive I/O table; returns the opaque pointer stored in it.
  virtual void* GetFileFunctions(ZipFileFunctions& out) {
    (void)out;
    return nullptr;
  }
  // Rewrites `path` into the directory prefix archive names are appended to
  // (ending with "/"); `host` receives a server name for Connect.
  virtual bool PreparePath(std::string& path, std::string& host, std::string& error) {
    (void)path, (void)host, (void)error;
    return true;
  }
  virtual bool Connect(const std::string& host, const std::string& path, const std::string& user,
                       const std::string& password, std::string& error) {
    (void)host, (void)path, (void)user, (void)password, (void)error;
    return false;
  }
  virtual void Disconnect() {}
  virtual void PrepareSourcePath(const std::string& path) { (void)path; }
  virtual void DeleteFile(const std::string& path) { (void)path; }

  // Listing of the prepared directory: FindFirst, then FindNext while `found`
  // / `more` say an entry is available, then FindClose.
  virtual bool FindFirst(bool& found, const std::string& directory, std::string& error) {
    (void)directory, (void)error;
    found = false;
    return false;
  }
  virtual void FindNext(bool& more, bool& isFile, std::string& name, uint64_t& size) {
    (void)isFile, (void)name, (void)size;
    more = false;
  }
  virtual void FindClose() {}

  virtual void LoadSession(const std::string& configurationPath) { (void)configurationPath; }
  virtual void SaveSession(const std::string& configurationPath) { (void)configurationPath; }
  virtual uint32_t GetAttributes(const std::string& path) {
    (void)path;
    return 0;
  }

  // Targets that stage archives locally upload them in parts afterwards.
  virtual bool NeedsUpload() { return false; }
  virtual bool BeginUpload(std::string& error) {
    (void)error;
    return false;
  }
  virtual bool UploadPart(bool& healthy, int& percent, std::string& error) {
    (void)healthy, (void)percent, (void)error;
    return false;
  }
  virtual bool EndUpload(bool cancel, std::string& error) {
    (void)cancel, (void)error;
    return false;
  }
  virtual bool RenameFile(const std::string& from, const std::string& to) {
    (void)from, (void)to;
    return false;
  }
  virtual void DiscardLocalCopy() {}
};

}  // namespace stowline
