// The FTP target's archive I/O table. Its entries use the process-wide FTP
// session (the table's opaque pointer is null) and report failures through
// their results and LastTransferError, "Failure - " followed by libcurl's text.
//
// Reading streams know the file's size from the moment they are opened; a
// seek only moves the position, and the next read retrieves the file from
// there ("REST" before "RETR"), so a run of seeks costs no transfer at all.
// Writing streams feed one upload that ends with Close; Close fails unless
// the server confirmed the whole file.
#pragma once

#include "targets/ZipFileFunctions.h"

namespace stowline {

void FillFtpFileFunctions(ZipFileFunctions& table);

}  // namespace stowline
