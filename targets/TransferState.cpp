/*
 * Holds the last target I/O failure twice, as a structured cause and as its status text, and turns
 * system and Internet error numbers into such causes; the other functions only read or clear these
 * globals.
 */
#include "targets/TransferState.h"

#include "cloud/InternetError.h"
#include "platform/SystemError.h"

namespace stowline {

uint64_t TransferPosition = 0;
std::string LastTransferError;
TransferCause LastTransferCause;

void ClearTransferFailure() {
  LastTransferError.clear();
  LastTransferCause = TransferCause();
}

void RecordTransferFailure(const TransferCause& cause, const std::string& detail) {
  LastTransferCause = cause;
  LastTransferError = "Failure - " + cause.words;
  // A detail that only repeats the words gets no brackets.
  if (!detail.empty() && detail != cause.words) LastTransferError += " (" + detail + ")";
}

void RecordSystemFailure(int error) {
  SystemErrorCause cause = DescribeSystemError(error);
  RecordTransferFailure({0, cause.transient, cause.words});
}

void RecordNetworkFailure(int number, const std::string& detail) {
  RecordTransferFailure({number, InternetError::IsRetryable(number), InternetError::Describe(number)},
                        detail);
}

std::string WithTransferCause(const std::string& failureText) {
  static const std::string kPrefix = "Failure - ";
  // Empty words leave only the bare prefix, which counts as no cause. For example, "Failure -
  // Timeout" turns "Run failed" into "Run failed: Timeout".
  if (LastTransferError.size() <= kPrefix.size()) return failureText;
  return failureText + ": " + LastTransferError.substr(kPrefix.size());
}

}  // namespace stowline
