// The decoder entry points: start_decoder once per fork, decode_bytes for
// each chunk of 1 to 512 expanded bytes.
#pragma once

#include <cstdint>

#include "decoders/archive_input.h"
#include "decoders/huffman_decoder.h"
#include "decoders/lzw_decoder.h"
#include "decoders/rle_decoder.h"
#include "platform/platform.h"

namespace quillow {

inline constexpr std::uint8_t METHOD_STORED = 0;
inline constexpr std::uint8_t METHOD_RLE90 = 1;
inline constexpr std::uint8_t METHOD_LZW = 2;
inline constexpr std::uint8_t METHOD_HUFFMAN = 3;

// The decoders' working state; one instance lives in the program's state.
// The big tables (the Huffman pool and tables, the LZW tables and stack)
// take no initialisers: the program default-initialises its record in
// zero-filled static storage, so they start at 0 without a page of them
// being touched before a fork needs it (a value-initialised record, as the
// tests make, is zero throughout as well). A table entry is read only
// after it was written in this run, or as the 0 it started with.
struct DecoderState {
    ArchiveInput input;
    RleDecoder rle;
    HuffmanDecoder huffman;
    LzwDecoder lzw;
    ByteStack stack;
    bool trace_enabled = false;  // LZW writes trace lines to standard output
    // Every method through its literal decoder, never a fast path: the
    // reference that the differential tests hold the fast paths to. The
    // program leaves it off; the LZW trace always takes the literal decoder.
    bool literal_only = false;
    // The RLE90 fast path's widest scan: the best there is, or (tests) a
    // narrower one.
    RleScan rle_scan = RleScan::best;
    // The Huffman fast path's staging form: the best there is, or (tests)
    // the other.
    HuffmanForm huffman_form = HuffmanForm::best;
};

// Called while the archive stands at the first byte of the fork's stored data.
// Fails with CODE_BAD_METHOD for a method other than 0 to 3 (reading
// nothing), with CODE_TREE_TOO_BIG when a Huffman tree needs more than 512
// nodes, or with a read's DOS code.
Status start_decoder(DecoderState& state, Platform& os, Handle archive, std::uint8_t method,
                     bool trace_enabled);

// Puts exactly the next n (1 to 512) expanded bytes into buffer.
Status decode_bytes(DecoderState& state, std::uint8_t method, std::uint8_t* buffer, std::uint16_t n);

}  // namespace quillow
