// Process-wide transfer state shared by the FTP and cloud I/O tables. A process
// runs at most one backup or restore at a time, so these are deliberately plain.
#pragma once

#include <cstdint>
#include <string>

namespace stowline {

// Byte position of the stream opened last: Open sets 0, Read/Write add, Seek sets.
extern uint64_t TransferPosition;
// Last I/O failure of the FTP or cloud target, always beginning "Failure - ".
extern std::string LastTransferError;

}  // namespace stowline
