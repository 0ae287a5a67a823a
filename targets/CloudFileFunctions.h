// The cloud target's archive I/O table. Archives written through it go to a
// local staging file (CloudStaging) that the target uploads once complete;
// archives read through it come from the cloud in windows (CMegaFile).
//
// The opaque pointer is the target's CloudTransfer: the client and the
// record of the archive being staged. A writing stream is that record; a
// reading stream is a CMegaFile. Failures leave "Failure - ..." in
// LastTransferError.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "targets/ZipFileFunctions.h"

namespace stowline {

class CMegaSupport;

struct CloudTransfer {
  CMegaSupport* client = nullptr;
  std::FILE* staging = nullptr;  // open while the archive is written
  std::string stagingPath;       // the local file, until it is discarded
  std::string remotePath;        // where the upload puts it
  uint64_t size = 0;             // bytes written, once closed

  CloudTransfer() = default;
  CloudTransfer(const CloudTransfer&) = delete;
  CloudTransfer& operator=(const CloudTransfer&) = delete;
  ~CloudTransfer() { Discard(); }

  // Closes the staging stream and removes the staging file, whatever state
  // the upload is in; the record is empty afterwards.
  void Discard();
};

void FillCloudFileFunctions(ZipFileFunctions& table, CloudTransfer* transfer);

}  // namespace stowline
