// One FTP data transfer, retrieving or storing a file, driven by the calls of
// its owner on the owner's thread: libcurl's multi interface moves bytes only
// while Receive, Send or Finish runs, and the transfer pauses in between. So
// the ZIP writer's bytes go into a single STOR as it produces them, with no
// staging file, no extra thread and at most kSendBuffer bytes held here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "targets/FtpCurl.h"
#include "targets/FtpSession.h"

namespace stowline {

class FtpTransfer {
 public:
  enum class Direction { kRetrieve, kStore };

  // Bytes gathered before the upload is driven; larger blocks mean fewer
  // pauses and resumptions of the transfer.
  static constexpr size_t kSendBuffer = 256 * 1024;

  // Starts a transfer of `path`. Retrieval begins at `offset` (sent as
  // "REST"). Storing waits until the server has taken the STOR command and
  // the data connection stands, so a refused upload fails here. Null with
  // the failure's text in `error` and libcurl's result in `code` on failure.
  static std::unique_ptr<FtpTransfer> Start(const FtpSession& session, const std::string& path,
                                            Direction direction, uint64_t offset,
                                            std::string& error, CURLcode& code);

  FtpTransfer(const FtpTransfer&) = delete;
  FtpTransfer& operator=(const FtpTransfer&) = delete;
  // Abandons an unfinished transfer; an unfinished upload is cut short.
  ~FtpTransfer();

  // Retrieval: fills `buffer` completely unless the file ends or the
  // transfer fails first; returns the count.
  size_t Receive(void* buffer, size_t size);
  // Storing: takes all `size` bytes, or false once the transfer has failed.
  bool Send(const void* buffer, size_t size);
  // Storing: sends what is left, ends the data and waits for the server's
  // verdict. True only when the server confirmed the whole file.
  bool Finish();

  bool failed() const { return done_ && result_ != CURLE_OK; }
  // The server's refusal ("550 No such file or directory") when it sent
  // one, else libcurl's text for the failure.
  const std::string& error() const { return error_; }
  // libcurl's result once the transfer has ended.
  CURLcode result() const { return result_; }

 private:
  explicit FtpTransfer(Direction direction);

  static size_t OnRead(char* buffer, size_t size, size_t count, void* self);
  static size_t OnWrite(char* buffer, size_t size, size_t count, void* self);
  static size_t OnReply(char* buffer, size_t size, size_t count, void* self);

  // Drives the transfer until `satisfied` or until it ends; true when satisfied.
  template <typename Condition>
  bool Pump(Condition satisfied);
  void Resume();
  void CollectResult();
  void Fail(CURLcode code, const std::string& text);
  bool Flush();

  Direction direction_;
  std::shared_ptr<CURLSH> share_;  // the session's connections; outlives easy_
  FtpMultiPtr multi_;
  FtpEasyPtr easy_;
  bool attached_ = false;
  char errorBuffer_[CURL_ERROR_SIZE] = {};

  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::string error_;
  std::string lastReply_;  // the server's last reply line
  std::chrono::steady_clock::time_point lastProgress_;

  // Storing: bytes waiting for libcurl, and how many it has taken.
  std::vector<char> outgoing_;
  size_t outgoingTaken_ = 0;
  bool endOfData_ = false;
  bool dataConnectionReady_ = false;

  // Retrieving: the caller's buffer being filled, and what libcurl handed
  // over beyond it (at most one of its blocks).
  char* target_ = nullptr;
  size_t targetLeft_ = 0;
  std::string spill_;
  size_t spillTaken_ = 0;
};

}  // namespace stowline
