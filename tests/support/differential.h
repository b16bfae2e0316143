// Runs a decoder over a stored stream twice, once through the literal
// decoders and once through the fast paths, and tells the first thing in
// which the runs differ: the bytes of a call, a failure, a read of the
// archive (count asked and bytes delivered, in order), a trace line, or the
// decoder's record after a call. For differential tests and fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decoders/huffman_decoder.h"
#include "decoders/rle_decoder.h"
#include "platform/result.h"
#include "support/encoders.h"

namespace quillow::test {

struct DecodeScript {
    std::uint8_t method = 0;
    Bytes stored;                        // the archive: `before`, then these; the fork starts here
    Bytes before;
    std::vector<std::uint16_t> chunks;   // the n of each decode_bytes call, 1..512, in order
    bool trace = false;                  // /X: the LZW trace on (both runs then take the literal path)
    RleScan rle_scan = RleScan::best;    // the RLE90 fast path's widest scan (see rle_decoder.h)
    HuffmanForm huffman_form = HuffmanForm::best;  // the Huffman fast path's staging form
    // Counted from 1 at the fork's first read of the archive:
    std::vector<std::pair<int, ResultCode>> failed_reads;    // read nth fails with the code
    std::vector<std::pair<int, std::uint16_t>> short_reads;  // read nth delivers at most count bytes
};

// Everything one run shows, call by call.
struct DecodeRun {
    std::vector<std::string> events;  // "start ok", "call 3 n=17 ok 41 42 ...", "read 512 -> 300", ...
    std::size_t bytes_out = 0;        // expanded bytes of the successful calls
    bool failed = false;              // a call (or the start) failed; the run stops there
};

// Runs the forks one after another with one decoder state (as one run of
// the program does: tables left by a fork stay for the next), each to its
// last chunk or its first failure; the run stops at the first failure.
DecodeRun run_decode(const std::vector<DecodeScript>& forks, bool literal_only);
// Empty when both runs are alike; otherwise the first events that differ.
std::string first_difference(const DecodeRun& literal, const DecodeRun& fast);
// Both runs of the forks; empty when alike.
std::string differential(const std::vector<DecodeScript>& forks);
std::string differential(const DecodeScript& script);

// The chunk patterns a stream of `total` expanded bytes is run in: whole
// chunks, 511, two seeded random patterns and, for streams of 10000 bytes
// or fewer, single bytes and 7, 8 and 9 (around the fast paths' 8-byte
// blocks).
std::vector<std::vector<std::uint16_t>> chunk_patterns(std::size_t total);
// differential of one fork of `stored` in every chunk pattern; empty when
// alike, otherwise the pattern and the first difference.
std::string differential_in_every_pattern(std::uint8_t method, const Bytes& stored, std::size_t total,
                                          RleScan rle_scan = RleScan::best,
                                          HuffmanForm huffman_form = HuffmanForm::best);

// Chunk sizes from a seed, adding up to total: sizes of 1..512, a quarter
// 512, a quarter 1..16,
// from a fixed generator so that any failure reproduces.
std::vector<std::uint16_t> seeded_chunks(std::uint32_t seed, std::size_t total);
// Chunk sizes from a seed, adding up to total, each low..high (the last
// perhaps less): many calls, so that codes meet call boundaries often.
std::vector<std::uint16_t> seeded_short_chunks(std::uint32_t seed, std::size_t total, unsigned low, unsigned high);

// The forks a fuzz input stands for, for the differential fuzz targets:
//   bytes 0-3  seed of the chunk sizes (seeded_chunks)
//   bytes 4-5  expanded bytes asked for, 1..16384 (low 14 bits, little-endian, + 1)
//   byte 6     faults: bit 7 fails read (bits 0-4) + 1 with code 5; bit 6
//              shortens every read to 1 + byte 7 bytes, bit 5 only read
//              (bits 0-4) + 1 to byte 7 bytes
//   byte 7     the shortened reads' count less 1
//   byte 8     bit 0: two forks, the rest split at byte 9 (as a share of
//              256), so the second meets what the first left in the tables;
//              bits 1-3, LZW only: the first fork begins with a well-formed
//              stream of 15000 to 40000 random bytes (0: none), so that the
//              bytes after it meet a table nearly full, full, or cleared;
//              bits 4-5: the chunk sizes, 1: 1..16, 2: 8..40, else
//              seeded_chunks
//   the rest   the stored bytes
std::vector<DecodeScript> scripts_from_fuzz_input(std::uint8_t method, const std::uint8_t* data, std::size_t size);
// The body of a differential fuzz target: the forks of the input through
// both paths; any difference is printed and aborts the run.
void differential_fuzz_input(std::uint8_t method, const std::uint8_t* data, std::size_t size);

// Copies of a well-formed stream with 1 to 8 bits flipped, every third also
// cut short (the end of the file), from a fixed seed.
std::vector<Bytes> damaged_copies(const Bytes& good, std::uint32_t seed, int count);

}  // namespace quillow::test
