/*
 * Implements the FTP archive I/O table on the current FtpSession, with one heap FtpStream per open
 * archive whose address serves as the handle. Open checks the path and then either asks for the
 * file's size (reading) or starts the single upload (writing). Reads start a retrieval lazily at
 * the current position, and a seek on a reading stream only drops that retrieval. Close frees the
 * stream and, for an upload, waits for confirmation. Every byte moved and every position set is
 * mirrored into TransferPosition.
 */
#include "targets/FtpFileFunctions.h"

#include <memory>
#include <string>

#include "targets/FtpSession.h"
#include "targets/FtpTransfer.h"
#include "targets/TransferState.h"

namespace stowline {

namespace {

// State of one open archive. `failed` stays set until a seek, and `transfer` is null on a reading
// stream until its first read and again after each seek.
struct FtpStream {
  std::string path;
  bool reading = false;
  uint64_t position = 0;
  int64_t size = -1;  // reading only; -1 when the server does not tell
  std::unique_ptr<FtpTransfer> transfer;
  bool failed = false;
};

FtpStream* AsStream(void* stream) { return static_cast<FtpStream*>(stream); }

// Failures of our own making, before anything reached the server.
void RecordFailure(const std::string& text) {
  RecordTransferFailure({InternetError::kInternal, false, text});
}

void FailStream(FtpStream* stream, CURLcode code, const std::string& text) {
  stream->failed = true;
  RecordFtpFailure(code, text);
}

void* FtpOpen(void*, const char* name, int mode) {
  ClearTransferFailure();
  // Reset together with the failure state so that the progress reported for this stream starts at
  // zero.
  TransferPosition = 0;
  FtpSession* session = FtpSession::Current();
  if (session == nullptr) {
    RecordFailure("Not connected to the FTP server");
    return nullptr;
  }
  // When neither read nor write bits are set, the open is refused without recording any failure.
  if (name == nullptr || (mode & 3) == 0) return nullptr;
  if (!IsUsableFtpPath(name)) {
    RecordFailure("Unusable file name on the FTP server");
    return nullptr;
  }
  auto stream = std::make_unique<FtpStream>();
  stream->path = name;
  stream->reading = (mode & 3) == kZipOpenRead;
  std::string error;
  CURLcode code = CURLE_OK;
  if (stream->reading) {
    // Asking for the size also tells whether the file is there at all.
    if (!session->FileSize(stream->path, stream->size, error, code)) {
      RecordFtpFailure(code, error);
      return nullptr;
    }
  } else {
    stream->transfer = FtpTransfer::Start(*session, stream->path, FtpTransfer::Direction::kStore,
                                          0, error, code);
    if (!stream->transfer) {
      RecordFtpFailure(code, error);
      return nullptr;
    }
  }
  // Ownership passes to the ZIP code as the raw handle, and FtpClose takes it back and deletes it.
  return stream.release();
}

size_t FtpRead(void*, void* handle, void* buffer, size_t size) {
  FtpStream* stream = AsStream(handle);
  if (stream == nullptr || !stream->reading || stream->failed || size == 0) return 0;
  // Reading at or past a known size is end of file and opens no data connection.
  if (stream->size >= 0 && stream->position >= static_cast<uint64_t>(stream->size)) return 0;
  if (!stream->transfer) {
    FtpSession* session = FtpSession::Current();
    if (session == nullptr) {
      stream->failed = true;
      RecordFailure("Not connected to the FTP server");
      return 0;
    }
    std::string error;
    CURLcode code = CURLE_OK;
    // The retrieval starts at `position`. After a seek to byte 1000, the next read asks for the
    // file from byte 1000.
    stream->transfer = FtpTransfer::Start(*session, stream->path,
                                          FtpTransfer::Direction::kRetrieve, stream->position,
                                          error, code);
    if (!stream->transfer) {
      FailStream(stream, code, error);
      return 0;
    }
  }
  size_t n = stream->transfer->Receive(buffer, size);
  stream->position += n;
  TransferPosition += n;
  // Bytes received before a failure are still counted and returned. The failure shows only through
  // FtpTestError and the refusal of later calls.
  if (stream->transfer->failed())
    FailStream(stream, stream->transfer->result(), stream->transfer->error());
  return n;
}

size_t FtpWrite(void*, void* handle, const void* buffer, size_t size) {
  FtpStream* stream = AsStream(handle);
  if (stream == nullptr || stream->reading || stream->failed || !stream->transfer) return 0;
  if (!stream->transfer->Send(buffer, size)) {
    FailStream(stream, stream->transfer->result(), stream->transfer->error());
    return 0;
  }
  stream->position += size;
  TransferPosition += size;
  return size;
}

// The position of this stream; it equals TransferPosition while only one
// stream is open, which is how the engine works.
uint64_t FtpTell(void*, void* handle) {
  FtpStream* stream = AsStream(handle);
  return stream ? stream->position : TransferPosition;
}

int FtpSeek(void*, void*& handle, int64_t offset, int origin) {
  FtpStream* stream = AsStream(handle);
  if (stream == nullptr) return -1;
  int64_t base = 0;
  switch (origin) {
    case kZipSeekSet:
      base = 0;
      break;
    case kZipSeekCur:
      base = static_cast<int64_t>(stream->position);
      break;
    case kZipSeekEnd:
      if (stream->size < 0) return -1;
      base = stream->size;
      break;
    default:
      return -1;
  }
  // Rejects a sum that would overflow int64 or land before the start, such as offset -20 from a
  // current position of 10.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  uint64_t target = static_cast<uint64_t>(base + offset);
  // A seek to where the stream already is keeps any running retrieval, so reads after it need no
  // new transfer.
  if (target == stream->position) return 0;
  // An upload cannot move; the ZIP writer never asks a sequential target to.
  if (!stream->reading) return -1;
  // The next read retrieves the file again from the new position.
  stream->transfer.reset();
  // Clearing `failed` lets a stream that failed mid-read try again from the new position.
  stream->failed = false;
  stream->position = target;
  TransferPosition = target;
  return 0;
}

int FtpClose(void*, void* handle) {
  std::unique_ptr<FtpStream> stream(AsStream(handle));
  if (!stream) return -1;
  // A reading stream has nothing to confirm, and deleting it also deletes its transfer object.
  if (stream->reading) return 0;
  if (stream->failed || !stream->transfer) return -1;
  if (!stream->transfer->Finish()) {
    const std::string& error = stream->transfer->error();
    // A transfer that failed reports its own code. One that ended without failing and without
    // confirmation is reported as a partial file.
    if (stream->transfer->failed()) RecordFtpFailure(stream->transfer->result(), error);
    else RecordFtpFailure(CURLE_PARTIAL_FILE, "The server did not confirm the upload");
    return -1;
  }
  return 0;
}

int FtpTestError(void*, void* handle) {
  FtpStream* stream = AsStream(handle);
  return stream == nullptr || stream->failed ? 1 : 0;
}

}  // namespace

void FillFtpFileFunctions(ZipFileFunctions& table) {
  table.Open = FtpOpen;
  table.Read = FtpRead;
  table.Write = FtpWrite;
  table.Tell = FtpTell;
  table.Seek = FtpSeek;
  table.Close = FtpClose;
  table.TestError = FtpTestError;
  table.Opaque = nullptr;
}

}  // namespace stowline
