// Result codes of the ZIP writer and reader. Every call returns 0 on success
// and one of the negative values below (or a negative zlib code, passed on)
// on failure; callers treat any non-zero result as a failure.
#pragma once

namespace stowline {

enum ZipResult : int {
  kZipOk = 0,
  kZipIoError = -1,          // a call through the I/O table failed or moved too few bytes
  kZipEndOfList = -100,      // GoToFirstMember / GoToNextMember: no more members
  kZipBadParameter = -102,   // wrong call (no member open, unsupported method, encrypted, too large)
  kZipBadArchive = -103,     // damaged or foreign archive
  kZipOutOfMemory = -104,
  kZipBadName = -105,        // a name that cannot be stored
  kZipCrcMismatch = -105,    // CloseMember: the data does not match its CRC-32
  kZipUnsafeName = -106,     // a member name that is not a safe relative path
};

// Short English description of a result code, for log lines.
const char* ZipResultText(int result);

}  // namespace stowline
