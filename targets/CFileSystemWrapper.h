// The folder target: a local, removable or mounted network folder.
#pragma once

#include "fsenum/CQnwFileFind.h"
#include "targets/CTargetWrapper.h"

namespace stowline {

class CFileSystemWrapper : public CTargetWrapper {
 public:
  void* GetFileFunctions(ZipFileFunctions& out) override;
  // Drops one trailing "/", fails with "Failure - Target directory doesn't
  // exist (%s)" unless the path is an existing folder, then appends "/".
  bool PreparePath(std::string& path, std::string& host, std::string& error) override;
  bool Connect(const std::string&, const std::string&, const std::string&, const std::string&,
               std::string&) override {
    return true;
  }
  void DeleteFile(const std::string& path) override;
  bool FindFirst(bool& found, const std::string& directory, std::string& error) override;
  void FindNext(bool& more, bool& isFile, std::string& name, uint64_t& size) override;
  void FindClose() override;
  uint32_t GetAttributes(const std::string& path) override;
  bool RenameFile(const std::string& from, const std::string& to) override;

 private:
  CQnwFileFind finder_;
};

}  // namespace stowline
