// CMegaSupport: the node tree, uploads and downloads.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "cloud/Base64Url.h"
#include "cloud/CloudCrypto.h"
#include "cloud/JsonDocument.h"
#include "cloud/MegaSupport.h"

namespace stowline {

namespace {

// A "t" outside the int32_t range becomes -1 rather than being wrapped into range; every other
// member is copied through JsonText, JsonInteger or JsonUnsigned as it stands.
fileNode NodeFromJson(const json_value* object) {
  fileNode node;
  node.keyText = JsonText(JsonMember(object, "k"));
  node.attributes = JsonText(JsonMember(object, "a"));
  node.handle = JsonText(JsonMember(object, "h"));
  node.owner = JsonText(JsonMember(object, "u"));
  node.parent = JsonText(JsonMember(object, "p"));
  node.timestamp = JsonInteger(JsonMember(object, "ts"));
  int64_t type = JsonInteger(JsonMember(object, "t"));
  node.type = type < INT32_MIN || type > INT32_MAX ? -1 : int32_t(type);
  node.size = JsonUnsigned(JsonMember(object, "s"));
  return node;
}

// "dir/name" at the last "/"; without one, the whole text is the directory.
std::pair<std::string, std::string> SplitLast(const std::string& path) {
  // Example: "A/B/c.txt" gives {"A/B", "c.txt"}, "/c.txt" gives {"", "c.txt"}, which
  // FindFolderHandle reads as the root, and "A" gives {"A", ""}.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {path, std::string()};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// "scheme://host[:port]" and the rest of an address.
bool SplitUrl(const std::string& url, std::string& base, std::string& path) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  size_t slash = url.find('/', scheme + 3);
  base = url.substr(0, slash);
  path = slash == std::string::npos ? std::string() : url.substr(slash);
  return CloudConnection::ValidBase(base);
}

// The first object of the answer's "f" list, or null.
const json_value* FirstNewNode(const JsonDocument& doc) {
  const json_value* first = JsonElement(JsonMember(JsonElement(doc.root(), 0), "f"), 0);
  return first != nullptr && first->type == json_object ? first : nullptr;
}

// "[n]" for a command answered with a bare number; nullopt otherwise.
std::optional<long> BracketedNumber(const std::string& body) {
  // The body must be at least "[x]" long, and strtol must consume all of the inner text. "[-9]"
  // gives -9, while "[]" and "[1a]" give nullopt. Out-of-range values come back clamped to
  // LONG_MIN or LONG_MAX, and the caller range-checks them.
  if (body.size() < 3 || body.front() != '[' || body.back() != ']') return std::nullopt;
  std::string inner = body.substr(1, body.size() - 2);
  char* end = nullptr;
  long value = std::strtol(inner.c_str(), &end, 10);
  if (end == inner.c_str() || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace

// folders_, root_ and the parentNode links all point into nodes_, so they are cleared together. An
// index of 0 over an empty nodes_ makes FindNextNode return false.
void CMegaSupport::ResetTree() {
  folders_.clear();
  nodes_.clear();
  root_ = nullptr;
  listing_handle_.clear();
  listing_index_ = 0;
}

int CMegaSupport::FetchNodes() {
  std::string body;
  // A transport failure returns its code and leaves the current tree untouched, because the reset
  // happens only in HandleNodesAnswer.
  int code = ApiRequest("[{\"a\":\"f\",\"c\":1}]", body);
  return code != 0 ? code : HandleNodesAnswer(body);
}

int CMegaSupport::HandleNodesAnswer(const std::string& body) {
  // The old tree is dropped before parsing, so a body that is not JSON leaves an empty tree, not a
  // stale one. Nodes are added in answer order, so children listed before their folder get no
  // parentNode.
  ResetTree();
  JsonDocument doc;
  if (!doc.Parse(body)) return kNotJson;
  const json_value* list = JsonMember(JsonElement(doc.root(), 0), "f");
  for (size_t i = 0; i < JsonLength(list); ++i) AddNode(NodeFromJson(JsonElement(list, i)));
  return 0;
}

fileNode* CMegaSupport::AddNode(fileNode fields) {
  // nodes_ owns each node through unique_ptr. The raw pointers kept in folders_, root_ and
  // parentNode therefore stay valid as the vector grows, until ResetTree.
  nodes_.push_back(std::make_unique<fileNode>(std::move(fields)));
  fileNode* node = nodes_.back().get();
  // The parent is looked up before the node enters the folder map, so a
  // node never becomes its own parent and parent links always point to
  // earlier nodes: the tree has no cycles, whatever the answer says.
  auto parent = folders_.find(node->parent);
  if (parent != folders_.end()) node->parentNode = parent->second;
  // A later folder with the same handle replaces the map entry, and FindFolderHandle relies on
  // that to skip the earlier one. root_ likewise ends up as the last root-type node.
  if (node->type == fileNode::kFolder) folders_[node->handle] = node;
  if (node->type == fileNode::kRoot) root_ = node;
  // When the attributes do not decrypt, hasName stays false, and path lookups and listings then
  // skip the node.
  node->nodeKey = CloudCrypto::DecryptNodeKey(node->keyText, user_handle_, master_cipher_);
  Words attribute_key = CloudCrypto::AttributeKey(node->nodeKey);
  if (auto name = CloudCrypto::DecryptAttributes(node->attributes, attribute_key)) {
    node->name = std::move(*name);
    node->hasName = true;
  }
  return node;
}

// One leading and one trailing slash are stripped, so "/A/B/" and "A/B" are the same path. "", "/"
// and "//" all mean the root, or an empty handle when no root node was seen.
std::string CMegaSupport::FindFolderHandle(const std::string& path) const {
  std::string_view p(path);
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return root_ != nullptr ? root_->handle : std::string();
  // Each folder's full name is rebuilt by walking parentNode upward and then compared with the
  // path. Only folders enter folders_, so the walk stops at a top-level folder, or at one whose
  // parent is unknown, and the root's name never appears. Example: folder "B" under "A" yields
  // "B", then "A/B".
  for (const auto& owned : nodes_) {
    const fileNode* folder = owned.get();
    if (folder->type != fileNode::kFolder) continue;
    auto entry = folders_.find(folder->handle);
    if (entry == folders_.end() || entry->second != folder) continue;  // replaced duplicate
    std::string full;
    bool named = true;
    for (const fileNode* n = folder; n != nullptr && named; n = n->parentNode) {
      // An unnamed node anywhere on the chain ends the walk with named false, so that folder can
      // never match.
      named = n->hasName;
      full = n == folder ? n->name : n->name + "/" + full;
    }
    if (named && full == p) return folder->handle;
  }
  return {};
}

fileNode* CMegaSupport::FindNode(const std::string& path) const {
  // Any node type matches, and the first named child in nodes_ order wins. The child is found by
  // its parent handle string, not by parentNode.
  auto [directory, name] = SplitLast(path);
  std::string handle = FindFolderHandle(directory);
  if (handle.empty()) return nullptr;
  for (const auto& node : nodes_) {
    if (node->parent == handle && node->hasName && node->name == name) return node.get();
  }
  return nullptr;
}

bool CMegaSupport::FindFirstNode(const std::string& directory) {
  listing_handle_ = FindFolderHandle(directory);
  // nodes_.size() marks "nothing left", and it is set before the search. An unknown folder, or one
  // with no named files, therefore leaves FindNextNode returning false. Only named files directly
  // inside the folder are listed.
  listing_index_ = nodes_.size();
  if (listing_handle_.empty()) return false;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const fileNode& n = *nodes_[i];
    if (n.type == fileNode::kFile && n.parent == listing_handle_ && n.hasName) {
      listing_index_ = i;
      break;
    }
  }
  return listing_index_ < nodes_.size();
}

bool CMegaSupport::FindNextNode(bool& is_file, std::string& name, uint64_t& size) {
  // The outputs receive the pending entry, then the index moves to the next matching file, and the
  // return says whether one more remains. A call that returns false after a pending entry has
  // still delivered that last entry. Only a call made with nothing pending leaves the outputs
  // untouched.
  if (listing_index_ >= nodes_.size()) return false;
  const fileNode& entry = *nodes_[listing_index_];
  is_file = true;
  name = entry.name;
  size = entry.size;
  for (++listing_index_; listing_index_ < nodes_.size(); ++listing_index_) {
    const fileNode& n = *nodes_[listing_index_];
    if (n.type == fileNode::kFile && n.parent == listing_handle_ && n.hasName) break;
  }
  return listing_index_ < nodes_.size();
}

int CMegaSupport::CreateFolder(const std::string& parent_handle, const std::string& name) {
  Words key;
  // The attributes are encrypted under key. key itself is sent encrypted by the master cipher in
  // ECB mode and base64url-encoded. Empty attributes or an invalid master cipher stop the call
  // before any request is sent.
  std::string attributes = CloudCrypto::EncryptAttributes(name, key);
  std::string encrypted_key = Base64UrlEncode(WordsToBytes(master_cipher_.EcbEncrypt(key)));
  if (attributes.empty() || !master_cipher_.valid()) return kNoFolderHandle;
  std::string request = "[{\"a\":\"p\",\"t\":\"" + JsonEscape(parent_handle) +
                        "\",\"n\":[{\"h\":\"xxxxxxxx\",\"t\":1,\"a\":\"" + attributes +
                        "\",\"k\":\"" + encrypted_key + "\"}],\"i\":\"" + NewRequestId() + "\"}]";
  std::string body;
  int code = ApiRequest(request, body);
  // On success the new folder is added to the local tree from the answer, which lets
  // OpenFileForUpload find it right after creating it.
  return code != 0 ? code : HandleNewNodeAnswer(body, kNoFolderHandle);
}

int CMegaSupport::HandleNewNodeAnswer(const std::string& body, int no_handle_code) {
  // no_handle_code lets each caller report its own failure: kNoFolderHandle for folders and
  // kNoFileHandle for uploads. A node is added only when the first "f" entry carries a handle.
  JsonDocument doc;
  if (!doc.Parse(body)) return kNotJson;
  fileNode node = NodeFromJson(FirstNewNode(doc));
  if (node.handle.empty()) return no_handle_code;
  AddNode(std::move(node));
  return 0;
}

int CMegaSupport::DeleteNode(const std::string& path) {
  // The path is resolved in the local tree. The node stays in nodes_ afterwards, until the tree is
  // fetched again.
  fileNode* node = FindNode(path);
  if (node == nullptr) return kNoNodeAtPath;
  std::string request =
      "[{\"a\":\"d\",\"n\":\"" + JsonEscape(node->handle) + "\",\"i\":\"" + NewRequestId() + "\"}]";
  std::string body;
  int code = ApiRequest(request, body);
  return code != 0 ? code : HandleResultAnswer(body, kDeleteRefused);
}

int CMegaSupport::HandleResultAnswer(const std::string& body, int other_code) {
  // Other bracketed numbers in int32_t range are returned as they are, so "[-11]" gives -11 and
  // "[5]" gives 5. "[00]", "[ 0]", non-numbers and out-of-range values give other_code.
  if (body == "[0]") return 0;
  std::optional<long> number = BracketedNumber(body);
  // A bracketed 0 in any other spelling is no plain success either.
  if (!number || *number == 0 || *number < INT32_MIN || *number > INT32_MAX) return other_code;
  return int(*number);
}

fileNode* CMegaSupport::OpenForDownload(const std::string& path) {
  fileNode* node = FindNode(path);
  // Only a file whose key we hold can be read.
  if (node == nullptr || node->type != fileNode::kFile || node->nodeKey.size() != 8) return nullptr;
  std::string request =
      "[{\"a\":\"g\",\"g\":1,\"ssl\":\"0\",\"n\":\"" + JsonEscape(node->handle) + "\"}]";
  std::string body;
  // Any ApiRequest failure gives null with no code. The returned pointer points into nodes_ and
  // stays valid only until the tree is reset.
  if (ApiRequest(request, body) != 0) return nullptr;
  return HandleDownloadLinkAnswer(body, *node) ? node : nullptr;
}

bool CMegaSupport::HandleDownloadLinkAnswer(const std::string& body, fileNode& node) {
  JsonDocument doc;
  if (!doc.Parse(body)) return false;
  const json_value* answer = JsonElement(doc.root(), 0);
  // An answer without a non-empty "at" counts as failure. The address from "g" is not checked
  // here, so an empty or bad one first fails in DownloadFile's SplitUrl.
  if (JsonText(JsonMember(answer, "at")).empty()) return false;
  node.downloadUrl = JsonText(JsonMember(answer, "g"));
  return true;
}

int CMegaSupport::DownloadFile(fileNode* node, uint64_t start, std::string& buffer) {
  // Only a null node gives an error code. Every other failure returns 0 with an empty buffer, so
  // the caller sees it as end of data.
  if (node == nullptr) return kNoConnection;
  if (start >= node->size || buffer.empty() || node->nodeKey.size() != 8) {
    buffer.clear();
    return 0;
  }
  // The buffer's size on entry is the byte count wanted, and the range is inclusive and clipped to
  // the file. Example: size 100, start 90 and 32 wanted give end 99, a 10-byte buffer and the
  // suffix "/90-99".
  uint64_t end = std::min<uint64_t>(start + buffer.size(), node->size) - 1;
  buffer.resize(size_t(end - start + 1));
  std::string base, path;
  if (!SplitUrl(node->downloadUrl, base, path)) {
    AppendError("The download address is not a valid http or https address");
    buffer.clear();
    return 0;
  }
  CloudConnection connection(base, BaseOptions());
  int code =
      ExecutePost(&connection, {}, path + "/" + std::to_string(start) + "-" + std::to_string(end),
                  buffer, false);
  if (code != 0 || connection.last_status() / 100 != 2) {
    // What came with a failure is no file content: the reader sees a short read.
    if (code == 0)
      AppendError("The storage server answered " + std::to_string(connection.last_status()));
    buffer.clear();
    return 0;
  }
  const Words& k = node->nodeKey;
  // The cipher takes the attribute key derived from the node key plus words 4 and 5 of that key.
  // It is given the start offset, so a range decrypts at any position. A failed decryption also
  // empties the buffer.
  ChunkCipher cipher(CloudCrypto::AttributeKey(k), k[4], k[5]);
  if (!cipher.DecryptChunk(start, buffer)) buffer.clear();
  return 0;
}

int CMegaSupport::HandleUploadLinkAnswer(const std::string& body) {
  JsonDocument doc;
  if (!doc.Parse(body)) return kNotJson;
  // A missing "p" still returns 0 here. The empty upload_url_ then fails SplitUrl in
  // OpenFileForUpload, which returns kNoUploadConnection.
  upload_url_ = JsonText(JsonMember(JsonElement(doc.root(), 0), "p"));
  return 0;
}

void CMegaSupport::CloseUpload() {
  upload_.reset();
  staging_.reset();
  file_cipher_.reset();
}

int CMegaSupport::OpenFileForUpload(const std::string& staging_path,
                                    const std::string& remote_path) {
  CloseUpload();
  // Clearing the token keeps an earlier upload's token from reaching this upload's completion.
  completion_token_.clear();
  auto [directory, file_name] = SplitLast(remote_path);
  upload_name_ = file_name;
  std::string handle = FindFolderHandle(directory);
  // Only the last folder level is created. For "A/B/f.txt" with A present and B missing, B is
  // created in A. When A is missing too, nothing is found at "A/B", and the CreateFolder code or
  // kNoFolderHandle comes back.
  if (handle.empty()) {
    auto [parent_path, folder_name] = SplitLast(directory);
    int code = CreateFolder(FindFolderHandle(parent_path), folder_name);
    handle = FindFolderHandle(directory);
    // Uploading into no folder would only fail at the completion.
    if (handle.empty()) return code != 0 ? code : kNoFolderHandle;
  }
  upload_parent_ = handle;

  staging_.reset(std::fopen(staging_path.c_str(), "rb"));
  // The size is measured by seeking to the end and back. Any failure to open, seek or tell gives
  // kStagingFile.
  if (!staging_ || fseeko(staging_.get(), 0, SEEK_END) != 0) return kStagingFile;
  off_t size = ftello(staging_.get());
  if (size < 0 || fseeko(staging_.get(), 0, SEEK_SET) != 0) return kStagingFile;
  staging_size_ = uint64_t(size);

  upload_key_ = CloudCrypto::NewFileKey();
  // Of the six key words, the first four form the chunk cipher's AES key and words 4 and 5 are its
  // other two inputs. CompleteUpload later packs all six into the node key.
  if (upload_key_.size() != 6) return kStagingFile;
  file_cipher_ = std::make_unique<ChunkCipher>(Words(upload_key_.begin(), upload_key_.begin() + 4),
                                               upload_key_[4], upload_key_[5]);

  std::string request =
      "[{\"a\":\"u\",\"ssl\":\"0\",\"ms\":0,\"s\":" + std::to_string(staging_size_) +
      ",\"r\":0,\"e\":0}]";
  std::string body;
  // The upload address is requested with the exact staging size, which is why the size is measured
  // first.
  int code = ApiRequest(request, body);
  if (code != 0) return code;
  code = HandleUploadLinkAnswer(body);
  if (code != 0) return code;

  // Chunk state restarts: the first read takes ChunkSize(0) bytes, the MAC list is empty and the
  // position is 0.
  chunk_index_ = 1;
  chunk_macs_.clear();
  upload_position_ = 0;
  chunk_.assign(ChunkCipher::ChunkSize(0), '\0');

  std::string base;
  if (!SplitUrl(upload_url_, base, upload_path_)) {
    AppendError("The upload address is not a valid http or https address");
    return kNoUploadConnection;
  }
  upload_ = std::make_unique<CloudConnection>(base, BaseOptions());
  return upload_->valid() ? 0 : kNoUploadConnection;
}

int CMegaSupport::UploadChunk(int& percent) {
  // Call this repeatedly while it returns kMoreChunks. A zero-byte read without a stream error is
  // end of file, returns 0 and leaves the chunk state as it is.
  if (!upload_ || !staging_ || !file_cipher_) return kNoUploadConnection;
  size_t wanted = chunk_.size();
  size_t got = std::fread(chunk_.data(), 1, wanted, staging_.get());
  int code = 0;
  if (got == 0 && std::ferror(staging_.get())) return kStagingFile;
  if (got > 0) {
    // A short read shrinks the chunk, so the last chunk is encrypted and sent at its real length.
    chunk_.resize(got);
    Words mac;
    if (!file_cipher_->EncryptChunk(upload_position_, chunk_, mac)) return kStagingFile;
    // There is one MAC per chunk, kept in order for CompleteUpload to condense.
    chunk_macs_.push_back(mac);
    std::string answer(32, '\0');
    // The answer buffer starts at 32 bytes. The chunk's URL suffix is its byte offset, the same
    // offset the cipher used.
    code = ExecutePost(upload_.get(), chunk_, upload_path_ + "/" + std::to_string(upload_position_),
                       answer, true);
    if (code != 0) return code;
    // The chunk that completes the file is answered with raw token bytes;
    // the completion command carries them base64url-encoded. An empty answer
    // asks for more chunks (a negative number was an error code above).
    if (!answer.empty()) completion_token_ = Base64UrlEncode(answer);
    // Read sizes grow with the index up to ChunkSize(8): the first chunk reads ChunkSize(0), the
    // second ChunkSize(1), and from the ninth chunk on every read is ChunkSize(8).
    chunk_.resize(ChunkCipher::ChunkSize(chunk_index_));
    if (chunk_index_ < 8) ++chunk_index_;
    upload_position_ += got;
    code = kMoreChunks;
  }
  // The percentage is the rounded share sent, so 5000 of 20000 bytes gives 25. An empty staging
  // file divides by 0.1 instead of 0, and with nothing sent that gives 0 percent.
  double total = staging_size_ == 0 ? 0.1 : double(staging_size_);
  percent = int(std::lround(double(upload_position_) * 100.0 / total));
  return code;
}

int CMegaSupport::CompleteUpload(bool cancel) {
  // The upload's resources are released before either branch, so no further chunk can follow a
  // cancel or a completion.
  CloseUpload();
  if (cancel) {
    std::string body;
    // The upload is named by its address. Anything but "[0]" or a usable bracketed number gives
    // kCancelRefused.
    int code = ApiRequest("[{\"a\":\"u\",\"t\":\"" + JsonEscape(upload_url_) + "\"}]", body);
    return code != 0 ? code : HandleResultAnswer(body, kCancelRefused);
  }
  if (upload_key_.size() != 6 || !master_cipher_.valid()) return kNoUploadConnection;
  Words file_key(upload_key_.begin(), upload_key_.begin() + 4);
  // The chunk MACs are condensed under the AES key made of the first four file-key words. That MAC
  // is then packed with the six-word key into the node key, which the master cipher encrypts for
  // "k". The token from the final chunk's answer goes into "h".
  Words meta_mac = CloudCrypto::CondenseMacs(chunk_macs_, AesCipher(file_key));
  Words node_key = CloudCrypto::PackFileKey(upload_key_, meta_mac);
  std::string attributes = CloudCrypto::EncryptAttributes(upload_name_, file_key);
  std::string encrypted_key = Base64UrlEncode(WordsToBytes(master_cipher_.EcbEncrypt(node_key)));
  std::string request = "[{\"a\":\"p\",\"t\":\"" + JsonEscape(upload_parent_) +
                        "\",\"n\":[{\"h\":\"" + JsonEscape(completion_token_) +
                        "\",\"t\":0,\"a\":\"" + attributes + "\",\"k\":\"" + encrypted_key +
                        "\"}]}]";
  std::string body;
  int code = ApiRequest(request, body);
  return code != 0 ? code : HandleNewNodeAnswer(body, kNoFileHandle);
}

}  // namespace stowline
