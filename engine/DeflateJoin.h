// Joins raw deflate streams (RFC 1951) that were compressed independently,
// piece by piece on several threads, into one stream that inflates to the
// pieces' data in order.
//
//   for (size_t i = 0; i < pieces.size(); ++i) {
//     std::string& piece = pieces[i];   // libdeflate_deflate_compress output
//     if (i + 1 < pieces.size() && !MakeDeflateStreamJoinable(piece)) {
//       ... the piece is damaged: compress it again or fail the member ...
//     }
//     member_data.append(piece);
//   }
//
// Every piece but the last is made joinable; the last keeps its final block,
// which ends the joined stream. Pieces must not refer back into each other's
// data, which independent compression guarantees.
//
// The stream is walked block by block, without inflating it, to find where
// its final block ends. The walk checks the block structure, the Huffman
// codes and every symbol; it does not check that distances stay within the
// data before them, because it produces no data. Safe to call on several
// threads at once.
#pragma once

#include <string>

namespace stowline {

// Makes `stream`, a complete raw deflate stream whose last block is final,
// joinable with a stream that follows it: the final block's BFINAL bit is
// cleared, the stream is cut right after that block's last bit, and an empty
// non-final stored block is appended, so that the result ends on a byte
// boundary. Returns false, leaving `stream` unchanged, when the stream is
// malformed or has bytes after its final block beyond the bits that pad it
// to a byte.
bool MakeDeflateStreamJoinable(std::string& stream);

}  // namespace stowline
