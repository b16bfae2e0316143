// The Huffman expander (method 3): the fork is one bit stream, most
// significant bit first, holding the code tree in pre-order (leaf = bit 1 and
// 8 bits of value, inner node = bit 0, its bit-0 subtree, its bit-1 subtree)
// and then the coded bytes, with no alignment in between.
#pragma once

#include <array>
#include <cstdint>

#include "decoders/archive_input.h"
#include "platform/result.h"

namespace quillow {

// A complete tree over all 256 byte values has 256 leaves and 255 inner
// nodes, 511 in all; one more makes the pool 512, which holds any tree whose
// leaves are distinct.
inline constexpr std::uint16_t HUFFMAN_POOL_SIZE = 512;
static_assert(HUFFMAN_POOL_SIZE >= 256 + 255, "a complete tree over the 256 byte values fits the pool");
inline constexpr std::uint16_t HUFFMAN_NO_NODE = 0xFFFF;  // child reference of a leaf
inline constexpr std::uint8_t HUFFMAN_LEAF = 0xFF;
inline constexpr std::uint8_t HUFFMAN_INNER = 0;

// One node of the code tree; written once when start reads it, then only read.
struct HuffmanNode {
    std::uint8_t kind;      // 0xFF leaf, 0 inner; any value but 0 counts as a leaf
    std::uint8_t value;     // a leaf's byte; 0 in an inner node
    std::uint16_t child0;   // inner: pool index reached by bit 0, 0..511; a leaf: HUFFMAN_NO_NODE
    std::uint16_t child1;   // inner: pool index reached by bit 1, 0..511; a leaf: HUFFMAN_NO_NODE
};

// The fast path's lookup tables, indexed by the next 12 bits (the first bit
// read the most significant). 12 bits cover the codes of nearly all bytes
// of text and binaries; a longer code finishes with the tree walk.
inline constexpr unsigned HUFFMAN_TABLE_BITS = 12;
inline constexpr std::uint16_t HUFFMAN_TABLE_SIZE = 1u << HUFFMAN_TABLE_BITS;
// The table is filled depth-first with a stack of the bit-1 children still
// to visit, one pushed for each level walked down: while a node's bit-0
// subtree is walked only deeper children are pushed, so the stack holds at
// most one child per level 1..12.
inline constexpr unsigned HUFFMAN_PENDING_SIZE = 12;
static_assert(HUFFMAN_PENDING_SIZE >= HUFFMAN_TABLE_BITS, "one pending child per level of the table");

// One code per pattern: the leaf that the walk from the root reaches within
// the 12 bits and how many of them it takes, or the node it stands on after
// all 12. 4096 * 4 bytes.
struct HuffmanEntry {
    std::uint8_t value;   // the leaf's byte, when bits is not 0
    std::uint8_t bits;    // bits the code takes, 1..12; 0: longer, go on from node
    std::uint16_t node;   // bits 0: the inner node reached after 12 bits
};
static_assert(sizeof(HuffmanEntry) == 4, "the lookup table is 4096 * 4 bytes");

// The runs table: up to three codes per pattern of the next 12 bits, all
// whole within them: the bits all of them take in bits 0..5, their bytes in
// bits 6..29 (the first lowest), how many there are (1..3) in bits 30..31.
// A pattern that begins with a code longer than 12 bits has 0 (no bits, no
// bytes). It may be wider than lookup (more bytes per lookup), but 13 or 14
// bits measured slower: building it costs more than it saves in a 64 KB
// fork, and a 32 MB one gained little. 4096 * 4 bytes.
inline constexpr unsigned HUFFMAN_RUN_TABLE_BITS = 12;
static_assert(HUFFMAN_RUN_TABLE_BITS >= HUFFMAN_TABLE_BITS, "a code of lookup lies in a pattern of runs");
inline constexpr std::uint16_t HUFFMAN_RUN_TABLE_SIZE = 1u << HUFFMAN_RUN_TABLE_BITS;
using HuffmanRun = std::uint32_t;
inline constexpr unsigned HUFFMAN_RUN_MAX = 3;           // bytes one entry gives
inline constexpr HuffmanRun HUFFMAN_RUN_TAKEN_MASK = 63;  // the bits taken
inline constexpr unsigned HUFFMAN_RUN_BYTES_AT = 6;
inline constexpr unsigned HUFFMAN_RUN_COUNT_AT = 30;     // the bytes given

// The fast path decodes ahead, into `staged`, every code that lies whole in
// the input block held (a block of 512 bytes, 4096 bits, holds at most 4096
// codes), and serves the calls' bytes from there; the code that runs past
// the block is left to the literal walk, which reads the next block when a
// call first needs that byte. The block's bits are decoded from two points
// at once: the first from where the calls stand, the second from the middle
// of the bits left (not known to be a code's start), its bytes put at
// HUFFMAN_SECOND_AT. Where the first reaches a place at which the second
// began a group, both stand at the same code's start, and the second's bytes
// from there on are the block's. A mark says where a group began: its bit
// position in the block in bits 0..15, the staged bytes before it in bits
// 16..31. Each group but a last one takes 4 bits or more, and a group that
// ends at a code longer than the table is followed by that code, 13 bits or
// more, before the next mark: a block needs at most 4096 / 4 marks, and a
// few more where a mark is repeated (its first, and where the two join).
inline constexpr unsigned HUFFMAN_BLOCK_BITS = INPUT_BLOCK * 8u;
inline constexpr unsigned HUFFMAN_STAGE_ROOM = 16;  // a group's stores past its bytes: (4 - 1) * 3 + 4 = 13
inline constexpr unsigned HUFFMAN_SECOND_BITS = HUFFMAN_BLOCK_BITS / 2;  // the second point's bits at most
inline constexpr unsigned HUFFMAN_SECOND_AT = HUFFMAN_BLOCK_BITS + HUFFMAN_STAGE_ROOM;
inline constexpr unsigned HUFFMAN_STAGE_SIZE = HUFFMAN_SECOND_AT + HUFFMAN_SECOND_BITS + HUFFMAN_STAGE_ROOM;
inline constexpr unsigned HUFFMAN_MARKS = HUFFMAN_BLOCK_BITS / 4 + 4;
inline constexpr unsigned HUFFMAN_SECOND_MARKS = HUFFMAN_SECOND_BITS / 4 + 4;
static_assert(HUFFMAN_STAGE_SIZE < (1u << 16) && HUFFMAN_BLOCK_BITS < (1u << 16), "a mark holds both in 16 bits");

// The fast path's staging loops: the best form this build and processor
// have, or (tests) one of them: with BMI2's shifts (x86 processors that
// have it) or for any processor.
enum class HuffmanForm : std::uint8_t { best, bmi2, plain };
// Whether this build and processor can stage in that form.
bool huffman_form_available(HuffmanForm form);

// start reads the whole tree into the pool (node 0 is the root); the tree
// then stays unchanged for the fork, and every decode call walks it once per
// byte from the root, so no walk is ever left half done between calls. The
// bit position (in ArchiveInput) runs on from the tree into the data.
struct HuffmanDecoder {
    std::array<HuffmanNode, HUFFMAN_POOL_SIZE> node_pool;  // nodes in the order taken; [0] is the root
    std::int16_t next_node = -1;  // pool index of the node taken last, -1 (before the first) to 511

    // Sets the bit reader to a fresh byte and reads the tree. Fails with
    // CODE_TREE_TOO_BIG when the tree would take a 513th node, or with a
    // read's code.
    Status start(ArchiveInput& in);
    std::array<HuffmanEntry, HUFFMAN_TABLE_SIZE> lookup;  // built by start from the tree just read
    std::array<HuffmanRun, HUFFMAN_RUN_TABLE_SIZE> runs;      // built by start from lookup
    bool lookup_ready = false;  // start read a whole tree and built lookup from it

    // Writes exactly the next n (1 to 512) expanded bytes, or fails with a
    // read's code (bytes already written in this call stay). The fast path
    // (see the source): the same bytes, failures, reads and bit state as
    // decode_literal, through the lookup table.
    Status decode(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n, HuffmanForm form = HuffmanForm::best);
    // The literal decoder: one walk from the root per byte, a bit at a time.
    // The reference the fast path is tested against.
    Status decode_literal(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n);

    // The fast path's block decoded ahead (see above): scratch, but for the
    // bytes served it is what the calls' bit state says.
    std::array<std::uint8_t, HUFFMAN_STAGE_SIZE> staged;
    std::array<std::uint32_t, HUFFMAN_MARKS> marks;                // of staged[0, staged_count)
    std::array<std::uint32_t, HUFFMAN_SECOND_MARKS> second_marks;  // the second point's, before they join
    std::uint16_t mark_count = 0;
    // Where the second point's bytes were joined: staged[joined_at,
    // joined_end) came from joined_from on, and second_marks[joined_marks,
    // joined_mark_end) are theirs; joined_end 0: none.
    std::uint16_t joined_at = 0;
    std::uint16_t joined_end = 0;
    std::uint16_t joined_from = 0;
    std::uint16_t joined_marks = 0;
    std::uint16_t joined_mark_end = 0;
    std::uint16_t staged_count = 0;   // bytes staged, 0..4096
    std::uint16_t staged_served = 0;  // of them handed out, 0..staged_count
    std::uint16_t staged_end = 0;     // the bit position after the last staged code
    std::uint16_t served_index = 0;   // input_index and bit_mask as the last serve left them
    std::uint8_t served_mask = 0;
    bool staged_ready = false;  // staged holds bytes of the block held not yet served
};

}  // namespace quillow
