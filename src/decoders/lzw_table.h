// The LZW table beside its prefix and suffix links: the fast path's
// descriptions of the entries' strings (LzwString), the trust rule that says
// when a description may be used, the width the codes are read with, and
// the stores that write a described string. Shared by the literal decoder
// (which makes the entries) and the fast path (which writes from them).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "decoders/lzw_decoder.h"
#include "platform/check.h"

namespace quillow {

// The width and bound of the codes after a group ends: 9 bits again after a
// CLEAR; one bit more when the table has outgrown the width (next_free >
// max_code), or at 14 bits max_code 16384, the full table, to which no
// entry is added until CLEAR; else unchanged. After a CLEAR next_free is 256,
// never above max_code.
struct LzwWidth {
    unsigned code_width;  // 9..14
    unsigned max_code;    // 2^code_width - 1, or 16384
};
constexpr LzwWidth next_width(unsigned code_width, unsigned max_code, unsigned next_free, bool after_clear) {
    if (after_clear) return {LZW_MIN_WIDTH, (1u << LZW_MIN_WIDTH) - 1};
    if (next_free <= max_code) return {code_width, max_code};
    if (code_width == LZW_MAX_WIDTH) return {code_width, LZW_TABLE_SIZE};
    return {code_width + 1, (1u << (code_width + 1)) - 1};
}
static_assert(next_width(14, 16383, 16384, false).max_code == LZW_TABLE_SIZE);
static_assert(next_width(13, 16384, 256, true).code_width == LZW_MIN_WIDTH);

// The description of p's string followed by the byte c.
inline LzwString extend(const LzwString& from, std::uint16_t p, std::uint64_t c) {
    // Entry: from is trusted, and a string of 16129 bytes is never extended.
    QUILLOW_CHECK(from.length() != 0 && from.length() <= LZW_LONGEST_WALK);
    // One more byte, the same first byte. When p's string is a whole number
    // of blocks, c begins a new tail and the link becomes p itself; else c
    // joins the tail. Chosen without a branch (a mask), as it changes with
    // every eighth length.
    const auto in_tail = static_cast<unsigned>(from.meta & 7);  // bytes of p's tail, when not a whole block
    const std::uint64_t whole = 0 - static_cast<std::uint64_t>(in_tail == 0);
    std::uint64_t meta = from.meta + 1;
    meta ^= (meta ^ (std::uint64_t{p} << 16)) & (whole & 0xFFFF0000u);
    return {(from.tail & ~whole) | (c << (8 * in_tail)), meta};
}

// Stores entry e = (p, c) with the fast path's description of its string.
inline void store_entry(LzwDecoder& d, unsigned e, unsigned p, std::uint64_t c, const LzwString& description) {
    d.prefix[e] = static_cast<std::uint16_t>(p);
    d.suffix[e] = static_cast<std::uint8_t>(c);
    d.strings[e] = description;
}

// Makes entry e = (p, c): its prefix and suffix, and the fast path's
// description of its string. The trust rule: the description is trusted
// only when p < e and p's own is. Every code in [256, next_free) has been
// entered since the fork's start or the last CLEAR (next_free only grows in
// between), except 256 at the fork's start, whose description start
// distrusts; so a chain of trusted codes, each below the one before it, is
// of entries made in this stretch, none of which can have been made again
// since. In a well-formed stream every code that is read is trusted; a
// damaged one (a code above next_free as prefix, a loop) leaves its strings
// to the literal walk. Entry 256 (made by the code after a CLEAR) is never
// trusted either: read as a code, 256 is a CLEAR (or, just after one, not
// yet in the table), so its description would serve nothing, and a steady
// run can let the length test turn CLEAR away.
inline void add_entry(LzwDecoder& d, std::uint16_t e, std::uint16_t p, std::uint64_t c) {
    const LzwString& from = d.strings[p];
    const bool trusted = p < e && from.length() != 0 && e != LZW_CLEAR;
    store_entry(d, e, p, c, trusted ? extend(from, p, c) : LzwString{});
}

// Stores of the low 2, 4 or 8 bytes of v, the low byte first, and loads
// to match.
template <typename T>
inline void store_low(std::uint8_t* at, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        const auto part = static_cast<T>(v);
        std::memcpy(at, &part, sizeof part);
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

template <typename T>
inline T load_low(const std::uint8_t* at) {
    if constexpr (std::endian::native == std::endian::little) {
        T v;
        std::memcpy(&v, at, sizeof v);
        return v;
    } else {
        T v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | (T{at[i]} << (8 * i)));
        return v;
    }
}

// Writes t (1 to 8) bytes of v at `at`, nothing beside them: two stores that
// overlap when t is not a power of two.
inline void store_short(std::uint8_t* at, std::uint64_t v, unsigned t) {
    QUILLOW_CHECK(t >= 1 && t <= 8);
    if (t == 8) {
        store_low<std::uint64_t>(at, v);
    } else if (t >= 4) {
        store_low<std::uint32_t>(at, v);
        store_low<std::uint32_t>(at + t - 4, v >> (8 * (t - 4)));
    } else if (t >= 2) {
        store_low<std::uint16_t>(at, v);
        store_low<std::uint16_t>(at + t - 2, v >> (8 * (t - 2)));
    } else {
        at[0] = static_cast<std::uint8_t>(v);
    }
}

// Bytes of s before its tail: (length - 1) / 8 whole blocks.
inline unsigned before_tail(const LzwString& s) { return (s.length() - 1u) & ~7u; }

// The blocks of a string before its tail: one store of each linked code's
// tail, a whole block, from the tail down to out.
inline void write_links(const LzwDecoder& d, const LzwString& s, std::uint8_t* out) {
    unsigned at = before_tail(s);
    unsigned code = s.link();
    while (at > 0) {
        at -= 8;
        QUILLOW_CHECK(code < LZW_TABLE_SIZE && d.strings[code].length() == at + 8);
        const LzwString& linked = d.strings[code];
        store_low<std::uint64_t>(out + at, linked.tail);
        code = linked.link();
    }
}

// Entry: s is trusted and [out, end) has room for its length. Writes
// exactly out[0, s.length).
inline void write_exact(const LzwDecoder& d, const LzwString& s, std::uint8_t* out, const std::uint8_t* end) {
    QUILLOW_CHECK(s.length() != 0 && s.length() <= static_cast<std::size_t>(end - out));
    const unsigned at = before_tail(s);
    store_short(out + at, s.tail, s.length() - at);
    write_links(d, s, out);
}

// Entry: s is trusted and [out, end) has room for its length and 7 bytes
// more. The tail is one 8-byte store: the bytes past the string (at most 7,
// zeros) are written over by the next string or the rest of the chunk, as
// everything from out up to the chunk's end is written before the call
// returns, and nothing past end is touched. No branch depends on the
// length but the loop over the blocks: lengths vary from code to code, and
// a mispredicted branch costs more than a store.
inline void write_fast(const LzwDecoder& d, const LzwString& s, std::uint8_t* out, const std::uint8_t* end) {
    QUILLOW_CHECK(s.length() != 0 && s.length() + 7 <= static_cast<std::size_t>(end - out));
    store_low<std::uint64_t>(out + before_tail(s), s.tail);
    write_links(d, s, out);
}

}  // namespace quillow
