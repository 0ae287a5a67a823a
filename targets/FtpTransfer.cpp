/*
 * Drives one libcurl easy handle through a multi handle of its own, and only while the owner calls
 * in. Start attaches the handle and, for a store, pumps until the read callback first asks for
 * data. Send collects up to kSendBuffer bytes and Flush pumps until libcurl has taken them all.
 * Receive points the write callback at the caller's buffer, pumps until that buffer is full and
 * keeps any overflow in spill_. When the callbacks have nothing to give or nowhere to put bytes,
 * they pause the transfer, and Resume restarts it before each pump. Fail keeps only the first
 * ending it is given.
 */
#include "targets/FtpTransfer.h"

#include <algorithm>
#include <cstring>

namespace stowline {

namespace {

// A transfer that moves no byte for this long while we wait on it is given
// up. It is longer than libcurl's own wait for a server reply, so that a
// slow but answering server is judged by libcurl first.
constexpr auto kStallLimit = std::chrono::seconds(90);

}  // namespace

FtpTransfer::FtpTransfer(Direction direction) : direction_(direction) {}

FtpTransfer::~FtpTransfer() {
  // The easy handle has to leave the multi handle before either one is freed. attached_ keeps the
  // code from removing a handle that was never added.
  if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
  easy_.reset();
  multi_.reset();
}

std::unique_ptr<FtpTransfer> FtpTransfer::Start(const FtpSession& session, const std::string& path,
                                                Direction direction, uint64_t offset,
                                                std::string& error, CURLcode& code) {
  std::unique_ptr<FtpTransfer> transfer(new FtpTransfer(direction));
  // share_ is filled here. It keeps the session's connections alive for as long as easy_ uses
  // them.
  transfer->easy_ = session.NewTransferHandle(path, transfer->errorBuffer_, transfer->share_);
  transfer->multi_.reset(curl_multi_init());
  if (!transfer->easy_ || !transfer->multi_) {
    code = CURLE_OUT_OF_MEMORY;
    error = curl_easy_strerror(code);
    return nullptr;
  }
  CURL* curl = transfer->easy_.get();
  if (direction == Direction::kStore) {
    // The buffer never grows past kSendBuffer, so reserving that much up front stops Send's
    // inserts from reallocating.
    transfer->outgoing_.reserve(kSendBuffer);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, transfer.get());
  } else {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer.get());
    if (offset > 0) {
      // An offset of 0 sets no resume point, so the retrieval starts at the first byte.
      curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
    }
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnReply);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, transfer.get());
  CURLMcode added = curl_multi_add_handle(transfer->multi_.get(), curl);
  if (added != CURLM_OK) {
    code = CURLE_FAILED_INIT;
    error = curl_multi_strerror(added);
    return nullptr;
  }
  transfer->attached_ = true;
  // libcurl calls OnRead only once the server has taken STOR and the data connection stands.
  // Waiting for that call makes a refused upload fail here rather than in a later Send.
  if (direction == Direction::kStore) {
    FtpTransfer* self = transfer.get();
    if (!transfer->Pump([self] { return self->dataConnectionReady_; })) {
      code = transfer->result_;
      error = transfer->error_;
      return nullptr;
    }
  }
  return transfer;
}

size_t FtpTransfer::OnRead(char* buffer, size_t size, size_t count, void* user) {
  FtpTransfer* self = static_cast<FtpTransfer*>(user);
  if (!self->dataConnectionReady_) {
    // What libcurl noted while setting the transfer up is not why it may
    // fail later.
    self->errorBuffer_[0] = '\0';
    self->dataConnectionReady_ = true;
  }
  size_t available = self->outgoing_.size() - self->outgoingTaken_;
  // With nothing buffered, returning 0 would tell libcurl the file has ended. So the transfer
  // pauses instead, unless Finish has set endOfData_.
  if (available == 0) {
    if (self->endOfData_) return 0;
    self->paused_ = true;
    return CURL_READFUNC_PAUSE;
  }
  size_t n = std::min(available, size * count);
  std::memcpy(buffer, self->outgoing_.data() + self->outgoingTaken_, n);
  self->outgoingTaken_ += n;
  self->lastProgress_ = std::chrono::steady_clock::now();
  return n;
}

size_t FtpTransfer::OnWrite(char* buffer, size_t size, size_t count, void* user) {
  FtpTransfer* self = static_cast<FtpTransfer*>(user);
  size_t bytes = size * count;
  // Between Receive calls there is no caller buffer, so libcurl is paused and keeps the block.
  if (self->targetLeft_ == 0) {
    self->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the block and offers it again
  }
  // For example, with a 16384-byte block and 1000 bytes of room, 1000 bytes are copied and 15384
  // go to spill_. The full count is returned so that libcurl counts the whole block as taken.
  size_t n = std::min(bytes, self->targetLeft_);
  std::memcpy(self->target_, buffer, n);
  self->target_ += n;
  self->targetLeft_ -= n;
  self->spill_.append(buffer + n, bytes - n);
  self->lastProgress_ = std::chrono::steady_clock::now();
  return bytes;
}

// libcurl hands the server's reply lines to the header function.
size_t FtpTransfer::OnReply(char* buffer, size_t size, size_t count, void* user) {
  FtpTransfer* self = static_cast<FtpTransfer*>(user);
  size_t bytes = size * count;
  // Reply lines are capped at 512 bytes.
  std::string line(buffer, std::min<size_t>(bytes, 512));
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Blank lines leave the previous reply in place.
  if (!line.empty()) self->lastReply_ = line;
  return bytes;
}

void FtpTransfer::Resume() {
  if (!paused_ || done_) return;
  paused_ = false;
  CURLcode code = curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
  if (code != CURLE_OK) Fail(code, CurlFailureText(code, errorBuffer_));
}

void FtpTransfer::Fail(CURLcode code, const std::string& text) {
  // The first ending wins, so a later failure cannot overwrite the one that stopped the transfer.
  // Success is recorded here too, as CURLE_OK with empty text.
  if (done_) return;
  done_ = true;
  result_ = code;
  error_ = text;
}

void FtpTransfer::CollectResult() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    // Messages that are not completions of this transfer's own handle are skipped.
    if (message->msg != CURLMSG_DONE || message->easy_handle != easy_.get()) continue;
    CURLcode code = message->data.result;
    // A refusal in the server's own words says more than libcurl's summary.
    const bool refused = lastReply_.size() > 3 && (lastReply_[0] == '4' || lastReply_[0] == '5');
    Fail(code, code == CURLE_OK ? std::string()
               : refused        ? lastReply_
                                : CurlFailureText(code, errorBuffer_));
  }
}

template <typename Condition>
bool FtpTransfer::Pump(Condition satisfied) {
  // The stall clock restarts with each pump, so time the owner spends between calls is not
  // counted.
  lastProgress_ = std::chrono::steady_clock::now();
  for (;;) {
    if (satisfied()) return true;
    if (done_) return false;
    int running = 0;
    CURLMcode code = curl_multi_perform(multi_.get(), &running);
    if (code != CURLM_OK) {
      Fail(CURLE_RECV_ERROR, curl_multi_strerror(code));
      return false;
    }
    CollectResult();
    if (satisfied()) return true;
    if (done_) return false;
    // Only OnRead and OnWrite move lastProgress_. A transfer that gets replies but moves no data
    // for 90 s is therefore failed.
    if (std::chrono::steady_clock::now() - lastProgress_ > kStallLimit) {
      Fail(CURLE_OPERATION_TIMEDOUT, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
      return false;
    }
    // This waits at most 100 ms for socket activity, then checks the conditions again.
    curl_multi_poll(multi_.get(), nullptr, 0, 100, nullptr);
  }
}

size_t FtpTransfer::Receive(void* buffer, size_t size) {
  char* out = static_cast<char*>(buffer);
  // Spilled bytes came before anything libcurl will deliver next, so they are served first.
  size_t fromSpill = std::min(size, spill_.size() - spillTaken_);
  std::memcpy(out, spill_.data() + spillTaken_, fromSpill);
  spillTaken_ += fromSpill;
  if (spillTaken_ == spill_.size()) {
    spill_.clear();
    spillTaken_ = 0;
  }
  // If the spill filled the request or the transfer has ended, this returns without driving
  // libcurl.
  if (fromSpill == size || done_) return fromSpill;
  target_ = out + fromSpill;
  targetLeft_ = size - fromSpill;
  Resume();
  // The pump's result is not used here. A short count from the line below means the file ended or
  // the transfer failed.
  Pump([this] { return targetLeft_ == 0; });
  size_t received = size - targetLeft_;
  // The target is cleared so that a later OnWrite pauses instead of writing into the caller's old
  // buffer.
  target_ = nullptr;
  targetLeft_ = 0;
  return received;
}

bool FtpTransfer::Flush() {
  Resume();
  Pump([this] { return outgoingTaken_ == outgoing_.size(); });
  if (outgoingTaken_ != outgoing_.size()) {
    // The transfer ended before taking everything: that is never a success.
    if (!failed()) Fail(CURLE_SEND_ERROR, curl_easy_strerror(CURLE_SEND_ERROR));
    return false;
  }
  outgoing_.clear();
  outgoingTaken_ = 0;
  return true;
}

bool FtpTransfer::Send(const void* buffer, size_t size) {
  const char* in = static_cast<const char*>(buffer);
  while (size > 0) {
    if (done_) return false;
    // For example, with 100 KiB buffered and 200 KiB sent, 156 KiB fill the buffer and are
    // flushed, and the last 44 KiB stay buffered.
    size_t room = kSendBuffer - outgoing_.size();
    size_t n = std::min(room, size);
    outgoing_.insert(outgoing_.end(), in, in + n);
    in += n;
    size -= n;
    if (outgoing_.size() == kSendBuffer && !Flush()) return false;
  }
  return !done_;
}

bool FtpTransfer::Finish() {
  if (direction_ != Direction::kStore) return !failed();
  // An ended store counts as a success only if it ended after endOfData_ was set.
  if (done_) return !failed() && endOfData_;
  if (!Flush()) return false;
  // With endOfData_ set, OnRead returns 0, which ends the upload. The condition is never
  // satisfied, so the pump runs until completion, failure or a stall.
  endOfData_ = true;
  Resume();
  Pump([] { return false; });
  return done_ && result_ == CURLE_OK;
}

}  // namespace stowline
