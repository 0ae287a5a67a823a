#include "targets/TransferState.h"

namespace stowline {

uint64_t TransferPosition = 0;
std::string LastTransferError;

}  // namespace stowline
