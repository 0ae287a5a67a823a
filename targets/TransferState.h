// Process-wide transfer state shared by the targets' I/O tables. A process
// runs at most one backup or restore at a time, so these are deliberately plain.
#pragma once

#include <cstdint>
#include <string>

namespace stowline {

// Byte position of the stream opened last: Open sets 0, Read/Write add, Seek sets.
extern uint64_t TransferPosition;
// Last I/O failure of a target, always beginning "Failure - ": the cause in
// plain words, then the server's or library's own text in brackets when it
// says more.
extern std::string LastTransferError;

// Why the last I/O of a target failed, for the run's status.
struct TransferCause {
  // The Internet error number of a network fault; 0 for a local one (a
  // folder target's file, a cloud staging file).
  int number = 0;
  bool transient = false;  // may pass by itself: a later run may succeed
  std::string words;       // plain words, empty when nothing failed
};
extern TransferCause LastTransferCause;

// Empties LastTransferError and LastTransferCause.
void ClearTransferFailure();
// Records a failure: LastTransferCause, and LastTransferError as
// "Failure - " + words, with " (" + detail + ")" when a detail is given.
void RecordTransferFailure(const TransferCause& cause, const std::string& detail = {});
// Records a failed system call of a local file by its error number.
void RecordSystemFailure(int error);
// Records a network fault by its Internet error number (words from
// InternetError::Describe, transient when a retry may help).
void RecordNetworkFailure(int number, const std::string& detail);
// `failureText` followed by ": " and the recorded cause (LastTransferError
// without its "Failure - "); `failureText` alone when none was recorded.
std::string WithTransferCause(const std::string& failureText);

}  // namespace stowline
