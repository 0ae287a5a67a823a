/*
 * Maps the ZIP reader and writer result codes to short English text for log lines.
 */
#include "engine/ZipError.h"

namespace stowline {

const char* ZipResultText(int result) {
  switch (result) {
    case kZipOk: return "ok";
    case kZipIoError: return "I/O error";
    case kZipEndOfList: return "end of member list";
    case kZipBadParameter: return "wrong call or parameter";
    case kZipBadArchive: return "damaged archive";
    case kZipOutOfMemory: return "out of memory";
    // kZipBadName and kZipCrcMismatch share the value -105, so this one text covers both.
    case kZipBadName: return "bad name or CRC mismatch";
    case kZipUnsafeName: return "unsafe member name";
    // Other negative values are zlib codes passed on.
    default: return result < 0 ? "compression error" : "unknown result";
  }
}

}  // namespace stowline
