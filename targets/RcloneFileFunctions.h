// The rclone target's archive I/O table; its opaque pointer is the target's
// RcloneRemote.
//
// A writing stream is one "rclone rcat" fed as the ZIP writer produces its
// bytes: nothing is staged here. Close ends the input and fails unless rcat
// stored the whole file. Failures leave their status text in
// LastTransferError.
//
// A reading stream knows the file's size from the listing. Reads are served
// by "rclone cat --offset --count" commands that stream from where the
// reader is; a read near the end of the file fetches the last
// kRcloneTailBytes at once into memory, so finding the end records and a
// central directory that fits there costs one command and no more bytes.
// Two such commands run at most, so a restore that goes back and forth
// between the central directory and the members' data keeps both going. The
// last kRcloneRecentBytes each gave are kept, so a reader stepping back into
// them costs nothing; a seek forward by a little is read over; any other
// seek starts a new command in place of the one used least recently.
#pragma once

#include <cstddef>
#include <cstdint>

#include "targets/RcloneRemote.h"
#include "targets/ZipFileFunctions.h"

namespace stowline {

inline constexpr size_t kRcloneTailBytes = 256 * 1024;
inline constexpr uint64_t kRcloneSkipBytes = 256 * 1024;
inline constexpr size_t kRcloneRecentBytes = 64 * 1024;

void FillRcloneFileFunctions(ZipFileFunctions& table, RcloneRemote* remote);

// Bytes the reading streams of this process had rclone fetch so far (for
// the benchmark of what listing a backup costs).
uint64_t RcloneBytesFetched();

}  // namespace stowline
