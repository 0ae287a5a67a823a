// The client of the cloud service's JSON API: transport with request ids and
// retries, login and session reuse, the node tree, and encrypted chunked
// uploads and ranged downloads. One thread at a time uses an object.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cloud/AesCipher.h"
#include "cloud/ChunkCipher.h"
#include "cloud/CloudConnection.h"
#include "cloud/FileNode.h"
#include "cloud/WordArray.h"
#include "config/Scrambler.h"

namespace stowline {

class AppSettings;

// Where the service is and how to reach it: the [Cloud] settings.
struct CloudSettings {
  std::string api_url;   // base address; "cs?id=..." is appended
  std::string site_url;  // referrer and "Origin"
  std::string app_key;   // the 8-character application key
  std::string ca_file;   // extra trusted certificates, may be empty

  static CloudSettings FromAppSettings(const AppSettings& settings);
};

class CMegaSupport {
 public:
  // Result codes besides 0, the service's negative numbers and the Internet
  // error numbers (12000-12999).
  enum : int {
    kNoRequest = 2300,
    kNotJson = 2301,
    kIncompleteLogin = 2302,
    kBadPrivateKey = 2303,
    kNoConnection = 2304,  // also: no node to download
    kStagingFile = 2305,
    kNoFileHandle = 2306,
    kNoNodeAtPath = 2307,
    kDeleteRefused = 2308,
    kNoFolderHandle = 2309,
    kCancelRefused = 2310,
    kMoreChunks = 2311,
    kNoUploadConnection = 2312,
  };

  // Whole answers of the API are read up to this size.
  static constexpr size_t kMaxApiAnswer = 64u << 20;
  static constexpr const char* kProgramFolder = "Stowline";

  CMegaSupport(CloudSettings settings, Scrambler scrambler);
  ~CMegaSupport();
  CMegaSupport(const CMegaSupport&) = delete;
  CMegaSupport& operator=(const CMegaSupport&) = delete;

  // Tests replace the waits between retries; the default sleeps.
  void SetSleep(std::function<void(std::chrono::milliseconds)> sleep) { sleep_ = std::move(sleep); }
  // The waits of clients made from now on (the cloud target's, in tests of
  // whole runs); null restores real sleeping.
  static void SetDefaultSleepForTesting(std::function<void(std::chrono::milliseconds)> sleep);
  void SetTimeouts(long connect_seconds, long stall_seconds);
  // Unattended runs try a request up to six times with growing waits; a
  // person waiting for the answer gets one attempt and no wait.
  void SetSingleAttempt(bool single) { single_attempt_ = single; }
  // Connections prepared from now on end their transfers once `stop` is raised.
  void SetStopFlag(StopFlag stop) { stop_ = std::move(stop); }

  // --- transport and session ---
  void PrepareConnection();
  void Disconnect();
  int ApiRequest(const std::string& request, std::string& response);
  int ExecutePost(CloudConnection* connection, std::string_view body, const std::string& path,
                  std::string& response, bool read_all);
  int ExecutePostInternal(CloudConnection* connection, std::string_view body,
                          const std::string& path, std::string& response, bool read_all);
  // Classifies an answer body: the service's bare or bracketed error number, else 0.
  static int ClassifyBody(std::string_view body);

  int Login(const std::string& email, const std::string& password);
  int FullLogin(const std::string& email, const std::string& password);
  int GetUserInfo();
  void LoadSession(const std::string& path);
  // Forgets the session and the last login (a new configuration starts
  // without one); the sequence number starts afresh below 2^24.
  void ClearSession();
  bool SaveSession(const std::string& path) const;
  const std::string& LastErrorText() const { return last_error_; }

  uint32_t SequenceNumber() const { return sequence_; }
  const std::string& SessionId() const { return session_id_; }
  const Words& MasterKey() const { return master_key_; }
  const std::string& UserHandle() const { return user_handle_; }

  // --- node tree ---
  // Replaces the whole tree: node pointers from before are no longer valid.
  int FetchNodes();
  fileNode* AddNode(fileNode node);
  std::string FindFolderHandle(const std::string& path) const;
  fileNode* FindNode(const std::string& path) const;
  bool FindFirstNode(const std::string& directory);
  // Returns true while more entries follow the one returned.
  bool FindNextNode(bool& is_file, std::string& name, uint64_t& size);
  int CreateFolder(const std::string& parent_handle, const std::string& name);
  int DeleteNode(const std::string& path);
  const std::vector<std::unique_ptr<fileNode>>& Nodes() const { return nodes_; }
  const fileNode* RootNode() const { return root_; }

  // --- transfers ---
  // The node with its download address, or null.
  fileNode* OpenForDownload(const std::string& path);
  // Fills `buffer` (sized by the caller: the window length) with the
  // plaintext from `start` on, cut to what arrived. A failed exchange, or a
  // storage answer other than 2xx, leaves it empty: never ciphertext or an
  // error page in place of file content. Returns 0 but for a null node.
  int DownloadFile(fileNode* node, uint64_t start, std::string& buffer);
  int OpenFileForUpload(const std::string& staging_path, const std::string& remote_path);
  int UploadChunk(int& percent);
  int CompleteUpload(bool cancel);
  const std::string& CompletionToken() const { return completion_token_; }
  static std::string NewRequestId();

  // --- handling of answer bodies ---
  // Each takes the body of a successful exchange. Public so that the fuzz
  // target can feed them arbitrary answers without a network.
  int HandleLoginAnswer(const std::string& body, const Words& password_key);
  int HandleUserInfoAnswer(const std::string& body);
  int HandleNodesAnswer(const std::string& body);
  // The first node of "f" joins the tree; `no_handle_code` when it has no handle.
  int HandleNewNodeAnswer(const std::string& body, int no_handle_code);
  // "[0]" gives 0, "[n]" gives n, anything else `other_code`.
  static int HandleResultAnswer(const std::string& body, int other_code);
  bool HandleDownloadLinkAnswer(const std::string& body, fileNode& node);
  int HandleUploadLinkAnswer(const std::string& body);

 private:
  int DecryptLoginAnswer(const std::string& k, const std::string& privk, const std::string& csid,
                         const Words& password_key);
  void AppendError(const std::string& text);
  std::unique_ptr<CloudConnection> OpenStorageConnection(const std::string& url, std::string& path);
  ConnectionOptions BaseOptions() const;
  void ResetTree();
  void CloseUpload();

  CloudSettings settings_;
  Scrambler scrambler_;
  std::function<void(std::chrono::milliseconds)> sleep_;
  long connect_timeout_ = 30, stall_timeout_ = 60;
  bool single_attempt_ = false;
  StopFlag stop_;

  std::unique_ptr<CloudConnection> api_;
  uint32_t sequence_;
  std::string session_id_;
  Words master_key_;
  AesCipher master_cipher_;
  std::string user_handle_;
  std::string email_, password_;
  std::string last_error_;

  std::vector<std::unique_ptr<fileNode>> nodes_;
  std::unordered_map<std::string, fileNode*> folders_;
  fileNode* root_ = nullptr;
  std::string listing_handle_;
  size_t listing_index_ = 0;

  // Upload state.
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> staging_;
  uint64_t staging_size_ = 0;
  std::string upload_url_, upload_path_;
  std::unique_ptr<CloudConnection> upload_;
  std::string upload_parent_, upload_name_;
  Words upload_key_;
  std::unique_ptr<ChunkCipher> file_cipher_;
  std::vector<Words> chunk_macs_;
  size_t chunk_index_ = 0;
  std::string chunk_;
  uint64_t upload_position_ = 0;
  std::string completion_token_;
};

}  // namespace stowline
