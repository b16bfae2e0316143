// The LZW expander (method 2): codes of 9 to 14 bits in the block-mode form
// of the Unix compress utility, packed least significant bit first into
// groups of code_width bytes (8 codes a group); 0..255 are single bytes, 256
// is CLEAR, new entries are numbered from 257.
//
// The code is split along its seams: this record and its limits;
// lzw_table.h, the table's entries and the fast path's descriptions of their
// strings (the trust rule); lzw_literal.cpp, the literal decoder (the
// reference, and the trace); lzw_fast.cpp, the fast path.
#pragma once

#include <array>
#include <cstdint>

#include "decoders/archive_input.h"
#include "platform/result.h"

namespace quillow {

inline constexpr std::uint16_t LZW_CLEAR = 256;          // empties the table
inline constexpr std::uint16_t LZW_FIRST_ENTRY = 257;    // next_free at the start of a fork
inline constexpr std::uint16_t LZW_MIN_WIDTH = 9;
inline constexpr std::uint16_t LZW_MAX_WIDTH = 14;
inline constexpr std::uint16_t LZW_TABLE_SIZE = 16384;   // 2^14 codes
static_assert(LZW_TABLE_SIZE == 1u << LZW_MAX_WIDTH);
// The walk from a code down its prefix links visits codes 256..16383, each
// at most once unless the links loop: 16128 steps end every walk that ends.
inline constexpr std::uint16_t LZW_LONGEST_WALK = LZW_TABLE_SIZE - 256;
// 18013 bytes: the hash-table size compress uses at 14 bits (the table it
// also reuses as its string stack). A string is pushed only onto an empty
// stack, and at most one KwKwK byte, a byte per step of the walk and the
// byte it ends on: a well-formed stream never fills it.
inline constexpr std::uint16_t BYTE_STACK_SIZE = 18013;
static_assert(BYTE_STACK_SIZE >= 1 + LZW_LONGEST_WALK + 1, "the longest string pushed fits the stack");

// A group is code_width bytes (8 codes of code_width bits), and a code is
// taken with one 4-byte load from the group's byte bit_offset / 8, which is
// at most 7 * code_width / 8 (the last code's): from a group's first byte
// the loads reach no further than LZW_GROUP_SPAN - 1.
inline constexpr std::uint16_t LZW_GROUP_SPAN = 16;
static_assert(7 * LZW_MAX_WIDTH / 8 + 4 <= LZW_GROUP_SPAN, "the widest load stays in the group's span");
// The input block's margin: the fast path reads a group in place in the
// input buffer only when it begins LZW_GROUP_SPAN bytes or more before the
// buffer's end, so its loads stay inside the buffer; a group of the widest
// codes at the block's start is always one of those.
static_assert(INPUT_BLOCK >= LZW_GROUP_SPAN + LZW_MAX_WIDTH, "a group at the block's start is read in place");

// The string of the code being written, last byte at the bottom and first
// byte on top. Between two decode calls it holds the part of the current
// string not yet written; it is empty whenever a code is read.
struct ByteStack {
    std::uint16_t depth = 0;                          // bytes held, 0..18013
    std::array<std::uint8_t, BYTE_STACK_SIZE> bytes;    // [0, depth) meaningful, [depth - 1] on top

    // Stores b unless the stack is full, when b is dropped without failure.
    // True when b was stored (the caller then traces "xx pushed").
    bool push_byte(std::uint8_t b) {
        if (depth >= BYTE_STACK_SIZE) return false;
        bytes[depth++] = b;
        return true;
    }
    // False when empty ("empty" is no failure and has no trace line).
    bool pop_byte(std::uint8_t& b) {
        if (depth == 0) return false;
        b = bytes[--depth];
        return true;
    }
    void clear_stack() { depth = 0; }
};

// Beside prefix and suffix, the fast path (trace off) keeps for each code a
// description of its string that is written 8 bytes at a time: the string
// is cut into blocks of 8 bytes from its first byte on, the last block
// holding 1 to 8; the description holds its length, its last block (the
// tail), and a link to the code whose string is the string without its
// tail (its first (length - 1) / 8 * 8 bytes). A linked code's length is a
// multiple of 8, so its tail is a whole block: a string of L bytes is one
// store of its tail and (L - 1) / 8 stores down the links, instead of L
// pushes and pops. length 0 marks a description that cannot be trusted
// (see add_entry in lzw_table.h), which the fast path leaves to the
// literal walk.
inline constexpr std::uint16_t LZW_NO_LINK = 0xFFFF;  // link of a string of at most 8 bytes

// Two 64-bit words, so that a description is two loads, two stores and two
// registers; aligned to its size, so that no record crosses a cache line
// (one code costs one line).
struct alignas(16) LzwString {
    // The tail, (length - 1) % 8 + 1 bytes, as they lie in memory from the
    // tail's first byte on: byte 0 (the least significant) first; the bytes
    // above the tail are 0.
    std::uint64_t tail;
    // Bits 0-15: length, 1..16129 (16128 entries 256..16383 and a byte), 0
    // when not trusted; bits 16-31: link, the code of the first
    // (length - 1) / 8 * 8 bytes, or LZW_NO_LINK; bits 32-39: the first byte
    // (the next entry's suffix), kept rather than found.
    std::uint64_t meta;

    static constexpr LzwString make(std::uint64_t tail, unsigned length, unsigned link, unsigned first) {
        return {tail, std::uint64_t{length} | (std::uint64_t{link} << 16) | (std::uint64_t{first} << 32)};
    }
    constexpr unsigned length() const { return static_cast<unsigned>(meta & 0xFFFF); }
    constexpr unsigned link() const { return static_cast<unsigned>((meta >> 16) & 0xFFFF); }
    constexpr std::uint8_t first() const { return static_cast<std::uint8_t>(meta >> 32); }
};
static_assert(sizeof(LzwString) == 16 && alignof(LzwString) == 16, "one record is two words, aligned to its size");
static_assert(64 % alignof(LzwString) == 0, "records aligned to their size never cross a 64-byte line");
static_assert(1 + LZW_LONGEST_WALK + 1 <= 0xFFFF, "the longest string's length fits its 16 bits");

// Where a decode call stands between two codes. A call starts in
// first_code, code or string (the mode the last one left); after_clear
// lasts only from a CLEAR to the read of the code after it.
enum class LzwMode : std::uint8_t {
    first_code,   // the fork's first code is next: written directly, no entry made
    code,         // the stack is empty and the last string's entry made: read the next code
    after_clear,  // a CLEAR was read: the next code begins a new 9-bit group and is never a CLEAR
    string,       // the stack holds the rest of the current string; its entry waits until it is written
};

// start prepares a fork (mode first_code); the first decode call writes the
// first code's byte directly (mode code). After that each code's string is
// pushed (mode string), popped into the caller's buffer, and when the stack
// runs empty the entry (old_code, first_char) is added (mode code) and the
// next code read. A call that fills its buffer in the middle of a string
// stops there; the rest stays on the stack and the entry waits until the
// next call finishes the string. CLEAR sets next_free to 256 (mode
// after_clear) and makes the next code start a new 9-bit group.
//
// The fast path moves through the same states: it writes a string that fits
// the room left straight into the buffer (the literal decoder would push it
// and pop it all, leaving the stack empty), and hands every other string (one
// that does not fit, one whose description is not trusted, a damaged walk) to
// the literal walk, so the record, stack included, is at every call boundary
// what the literal decoder leaves.
struct LzwDecoder {
    std::array<std::uint16_t, LZW_TABLE_SIZE> prefix;    // code 256..16383: code of its string less the last byte
    std::array<std::uint8_t, LZW_TABLE_SIZE> suffix;     // last byte of each code's string; c for c < 256
    std::uint16_t next_free = LZW_FIRST_ENTRY;  // code the next entry gets: 257 at start, 256 after CLEAR, <= 16384
    std::uint16_t code_width = LZW_MIN_WIDTH;   // bits per code being read, 9..14
    std::uint16_t max_code = 511;               // 2^code_width - 1; 16384 once the table is full
    LzwMode mode{};                             // where the decoder stands (first_code at start)
    // 2 bytes more than the widest group let a code be taken with one
    // 4-byte load (see LZW_GROUP_SPAN). Bytes past the group are masked off.
    std::array<std::uint8_t, LZW_GROUP_SPAN> code_group{};  // the group codes are taken from, code_width bytes
    std::int16_t bit_offset = 0;  // bit of code_group where the next code begins, 0..8*code_width
    // While a group is read: its bytes read so far (0..14); then the bound on
    // bit_offset, bytes read * 8 - code_width + 1 (-5..99; <= 0 for a group
    // cut short below one code, which then yields just one code).
    std::int16_t group_bits = 0;
    std::uint8_t first_char = 0;   // first byte of the string decoded last
    std::uint16_t old_code = 0;    // code read before the current one: prefix of the next entry, 0..16383
    std::uint16_t in_code = 0;     // current code as read, before the KwKwK substitution, 0..16383
    // The fast path's string descriptions (see LzwString), made with each
    // entry: 16384 * 16 bytes.
    std::array<LzwString, LZW_TABLE_SIZE> strings;

    // Prepares the record and empties the stack for a new method-2 fork.
    void start(ByteStack& stack);
    // Writes exactly the next n (1 to 512) expanded bytes. Fails with
    // CODE_LZW_NO_GROUP when no byte of a code group could be read, or with
    // CODE_LZW_LOOP when a code's prefix links loop. With trace on, every code, CLEAR, KwKwK
    // case, push and pop writes one line to standard output of in.os, through
    // the literal decoder; with trace off the fast path runs.
    Status decode(ArchiveInput& in, ByteStack& stack, bool trace, std::uint8_t* buffer, std::uint16_t n);
    // The literal decoder alone, trace on or off: the reference the fast path
    // is tested against. The same results, reads and record as decode.
    Status decode_literal(ArchiveInput& in, ByteStack& stack, bool trace, std::uint8_t* buffer, std::uint16_t n);
};

}  // namespace quillow
