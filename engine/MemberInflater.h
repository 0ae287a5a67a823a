// Inflates a whole member held in memory with libdeflate and checks it
// against its central record, for restores that extract members on worker
// threads. Each thread keeps its own decompressor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/PieceChannel.h"

namespace stowline {

// `stored` is the member's data as archived (method 0 or 8); `size` and
// `crc` come from its central record. kZipOk with `out` filled,
// kZipBadArchive for data that does not inflate to exactly `size` bytes,
// kZipCrcMismatch, kZipBadParameter for another method, kZipOutOfMemory.
int InflateMember(const std::string& stored, uint16_t method, uint64_t size, uint32_t crc, std::string* out);

// The same for a member too large to hold: its stored data arrives in
// pieces through `channel` and the output goes to `sink` (false: a write
// failed, kZipIoError). The channel is cancelled whenever this ends early,
// so that its producer never waits for nobody.
int InflateMemberPieces(PieceChannel& channel, uint16_t method, uint64_t size, uint32_t crc,
                        const std::function<bool(const char* data, size_t size)>& sink);

}  // namespace stowline
