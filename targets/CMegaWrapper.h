// The cloud target: archives go to a folder of the cloud account. Each
// archive is staged in a local file (CloudFileFunctions) and uploaded in
// encrypted parts once it is complete, driven by the engine's upload
// sequence; archives are read back in downloaded windows (CMegaFile).
//
// The target path is a slash-separated folder path below the account's root,
// such as "/Stowline/Laptop". The service's addresses come from the [Cloud]
// settings of Stowline.ini in the application folder.
#pragma once

#include <memory>
#include <string>

#include "targets/CTargetWrapper.h"
#include "targets/CloudFileFunctions.h"

namespace stowline {

class CMegaSupport;

class CMegaWrapper : public CTargetWrapper {
 public:
  // `appFolder` (with trailing "/") holds Stowline.ini.
  explicit CMegaWrapper(const std::string& appFolder);
  ~CMegaWrapper() override;

  void* GetFileFunctions(ZipFileFunctions& out) override;
  // Appends "/" when missing; always true.
  bool PreparePath(std::string& path, std::string& host, std::string& error) override;
  // Logs in, reusing a loaded session when it is still valid. On failure:
  // "Failure - Login refused (%d): ..." for a wrong e-mail address or
  // password or a blocked account, else "Failure - Couldn't establish
  // connection (%d): " with the code in words and the client's reason.
  bool Connect(const std::string& host, const std::string& path, const std::string& user,
               const std::string& password, std::string& error) override;
  void Disconnect() override;
  // Removes the node at `path`, if any, and the staged archive. A refused
  // removal leaves its reason in LastTransferError.
  void DeleteFile(const std::string& path) override;
  bool FindFirst(bool& found, const std::string& directory, std::string& error) override;
  void FindNext(bool& more, bool& isFile, std::string& name, uint64_t& size) override;
  void LoadSession(const std::string& configurationPath) override;
  void SaveSession(const std::string& configurationPath) override;
  uint32_t GetAttributes(const std::string&) override { return 0; }

  bool NeedsUpload() override { return true; }
  bool BeginUpload(std::string& error) override;
  bool UploadPart(bool& healthy, int& percent, std::string& error) override;
  // Completes the upload (or cancels it); a completed archive replaces any
  // earlier file of its name in its folder.
  bool EndUpload(bool cancel, std::string& error) override;
  // Only the staged archive's remote path changes; nothing is sent.
  bool RenameFile(const std::string& from, const std::string& to) override;
  // Removes the staging file, whatever became of the upload.
  void DiscardLocalCopy() override;

  CMegaSupport& Client() { return *client_; }
  const CloudTransfer& Transfer() const { return transfer_; }

 private:
  static constexpr int kMaxEarlierCopies = 16;

  // `format` with the code, ": " and the code in words (or `words`), then
  // the transport's own text in brackets when there is one.
  std::string Failure(const char* format, int code, const char* words = nullptr) const;
  void RemoveEarlierCopies(const std::string& path);
  // Creates each missing folder of the slash-separated `directory`.
  int EnsureFolder(const std::string& directory);

  std::unique_ptr<CMegaSupport> client_;
  CloudTransfer transfer_;
};

}  // namespace stowline
