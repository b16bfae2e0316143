// The RLE90 expander (method 1): 0x90 escapes a count byte; count 0 is a
// literal 0x90, count c from 1 to 255 makes the last literal byte c bytes
// long in all, the copy already written included.
#pragma once

#include <cstdint>

#include "decoders/archive_input.h"
#include "platform/result.h"

namespace quillow {

inline constexpr std::uint8_t RLE_ESCAPE = 0x90;

// The scan for escapes the fast path uses: 64 bytes at a time where the
// processor has AVX-512 BW (asked at run time; x86-64 builds other than
// Windows), else 32 where it has AVX2, else 16 (SSE2), 8 (a 64-bit word,
// little-endian hosts) or 1. The 64-byte form runs to a chunk's and a
// block's ends with masked loads and stores; the 32- and 16-byte forms
// decode those ends exactly in their own width; the 8-byte form ends with
// the byte loop. `best` is the widest this processor and build have; tests
// ask for each form in turn.
enum class RleScan : std::uint8_t { best, avx512, avx2, sse2, words, bytes };
// Whether this build and processor can scan in that form.
bool rle_scan_available(RleScan scan);

// Moves between calls only through the two fields: a call that runs out of
// room in the middle of a run leaves the rest of it in repeat_pending, and the
// next call writes that rest before it reads anything. An escape and its
// count byte are always read in the same call.
struct RleDecoder {
    std::uint16_t repeat_pending = 0;  // copies of last_byte still owed, 0..254
    std::uint8_t last_byte = 0;        // byte a run repeats: the last literal written (0 at fork start)

    // Prepares the record for a new method-1 fork; cannot fail.
    void start();
    // Writes exactly the next n (1 to 512) expanded bytes, or fails with the
    // code of a failed read (bytes already written in this call stay).
    // Whole spans between escapes copied and whole runs filled; the same
    // bytes, reads and record as decode_literal.
    Status decode(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n, RleScan scan = RleScan::best);
    // The literal decoder, a byte at a time: the reference the fast path
    // is tested against.
    Status decode_literal(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n);
};

}  // namespace quillow
