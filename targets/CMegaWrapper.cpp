#include "targets/CMegaWrapper.h"

#include <cstdio>

#include "cloud/FileNode.h"
#include "cloud/InternetError.h"
#include "cloud/MegaSupport.h"
#include "config/AppSettings.h"
#include "config/Scrambler.h"
#include "targets/TransferState.h"

namespace stowline {

CMegaWrapper::CMegaWrapper(const std::string& appFolder) {
  AppSettings settings(appFolder);
  client_ = std::make_unique<CMegaSupport>(CloudSettings::FromAppSettings(settings),
                                           Scrambler::FromSettings(settings));
  transfer_.client = client_.get();
}

// The staged archive goes with the target, also when a run was stopped.
CMegaWrapper::~CMegaWrapper() { transfer_.Discard(); }

// "<text with the code>: <the code in words>", then the transport's own
// text in brackets when there is one.
std::string CMegaWrapper::Failure(const char* format, int code, const char* words) const {
  char text[96];
  std::snprintf(text, sizeof text, format, code);
  std::string result = std::string(text) + ": " + (words != nullptr ? words : InternetError::Describe(code));
  const std::string& detail = client_->LastErrorText();
  if (!detail.empty()) result += " (" + detail + ")";
  return result;
}

void* CMegaWrapper::GetFileFunctions(ZipFileFunctions& out) {
  FillCloudFileFunctions(out, &transfer_);
  return &transfer_;
}

bool CMegaWrapper::PreparePath(std::string& path, std::string&, std::string&) {
  if (path.empty() || path.back() != '/') path += '/';
  return true;
}

bool CMegaWrapper::Connect(const std::string&, const std::string&, const std::string& user,
                           const std::string& password, std::string& error) {
  client_->PrepareConnection();
  int code = client_->Login(user, password);
  if (code == 0) return true;
  // The service answers a wrong e-mail address or password with "not
  // found"; that, and a blocked account, will not pass by trying again.
  if (code == -9 || code == InternetError::kLoginFailure)
    error = Failure("Failure - Login refused (%d)", code, InternetError::Describe(InternetError::kLoginFailure));
  else if (code == -16)
    error = Failure("Failure - Login refused (%d)", code);
  else
    error = Failure("Failure - Couldn't establish connection (%d)", code);
  return false;
}

void CMegaWrapper::Disconnect() { client_->Disconnect(); }

void CMegaWrapper::DeleteFile(const std::string& path) {
  int code = client_->DeleteNode(path);
  // A file that never reached the cloud needs no removal.
  if (code != 0 && code != CMegaSupport::kNoNodeAtPath)
    RecordTransferFailure({code, InternetError::IsRetryable(code), InternetError::Describe(code)},
                          client_->LastErrorText());
  transfer_.Discard();
}

bool CMegaWrapper::FindFirst(bool& found, const std::string& directory, std::string&) {
  found = client_->FindFirstNode(directory);
  return true;
}

void CMegaWrapper::FindNext(bool& more, bool& isFile, std::string& name, uint64_t& size) {
  isFile = false;
  more = client_->FindNextNode(isFile, name, size);
}

void CMegaWrapper::LoadSession(const std::string& configurationPath) {
  client_->LoadSession(configurationPath);
}

void CMegaWrapper::SaveSession(const std::string& configurationPath) {
  client_->SaveSession(configurationPath);
}

int CMegaWrapper::EnsureFolder(const std::string& directory) {
  std::string path;
  size_t start = 0;
  while (start < directory.size()) {
    size_t slash = directory.find('/', start);
    if (slash == std::string::npos) slash = directory.size();
    std::string name = directory.substr(start, slash - start);
    start = slash + 1;
    if (name.empty()) continue;
    std::string parent = client_->FindFolderHandle(path);
    path += "/" + name;
    if (!client_->FindFolderHandle(path).empty()) continue;
    if (parent.empty()) return CMegaSupport::kNoFolderHandle;
    int code = client_->CreateFolder(parent, name);
    if (code != 0) return code;
  }
  return 0;
}

bool CMegaWrapper::BeginUpload(std::string& error) {
  const std::string& remote = transfer_.remotePath;
  // The client creates the last folder of the path; the ones above it are
  // made here, so that a new path works at any depth.
  int code = EnsureFolder(
      remote.substr(0, remote.rfind('/') == std::string::npos ? 0 : remote.rfind('/')));
  if (code == 0) code = client_->OpenFileForUpload(transfer_.stagingPath, remote);
  if (code == 0) return true;
  error = Failure("Failure - Couldn't open remote file (%d)", code);
  return false;
}

bool CMegaWrapper::UploadPart(bool& healthy, int& percent, std::string& error) {
  int code = client_->UploadChunk(percent);
  if (code == CMegaSupport::kMoreChunks) return true;
  if (code == 0) return false;
  error = Failure("Failure - Couldn't upload file part (%d)", code);
  healthy = false;
  return false;
}

bool CMegaWrapper::EndUpload(bool cancel, std::string& error) {
  int code = client_->CompleteUpload(cancel);
  if (code != 0) {
    error = Failure("Failure - Couldn't close remote file (%d)", code);
    return false;
  }
  if (!cancel) RemoveEarlierCopies(transfer_.remotePath);
  return true;
}

// The service keeps any number of files of one name in a folder. An archive
// written again under its name must replace the earlier one, as it does in a
// folder target; otherwise a restore reads whichever copy the tree lists
// first. The new file is the tree's last node and is never removed.
void CMegaWrapper::RemoveEarlierCopies(const std::string& path) {
  const auto& nodes = client_->Nodes();
  if (nodes.empty()) return;
  const std::string uploaded = nodes.back()->handle;
  for (int i = 0; i < kMaxEarlierCopies; ++i) {
    const fileNode* found = client_->FindNode(path);
    if (found == nullptr || found->handle == uploaded) return;
    if (client_->DeleteNode(path) != 0 || client_->FetchNodes() != 0) return;
  }
}

bool CMegaWrapper::RenameFile(const std::string&, const std::string& to) {
  transfer_.remotePath = to;
  return true;
}

void CMegaWrapper::DiscardLocalCopy() { transfer_.Discard(); }

}  // namespace stowline
