// The LZW fast path (trace off): strings written from their descriptions
// (lzw_table.h) instead of pushed and popped, codes taken from groups in
// place in the input buffer, and the steady run for the long stretches of
// codes of one width. Every step it does not take itself is the literal
// decoder's (lzw_literal.h), so the record matches it at every call boundary.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "decoders/lzw_decoder.h"
#include "decoders/lzw_literal.h"
#include "decoders/lzw_table.h"
#include "platform/check.h"
#include "runtime/program_codes.h"

namespace quillow {

namespace {

inline constexpr unsigned NO_CODE = 0xFFFF;  // above every code

// The fast path's hot state, one copy of the record's fields in register
// widths. It lives in a local of the decode call, not in the record: the
// decoder writes through a byte pointer, which may alias the record, so
// fields kept there would be reloaded after every store. It goes back to the
// record (save) before anything else reads the record (a group read byte by
// byte, the literal walk) and at every return, and is taken up again (load)
// afterwards.
struct LzwRegisters {
    // The current group's bytes: code_group, or the input buffer itself when
    // the group and the 4-byte loads from it lie there (saving a copy per
    // group); save copies them into code_group.
    const std::uint8_t* group;
    int bit_offset;          // as in the record: bit of group where the next code begins
    int group_bits;          // as in the record: the bound on bit_offset in this group
    // bit_offset from which the next read must test for a new group: the
    // group's end, or earlier where the table outgrows the width (next_free
    // grows by one with every code, so after max_code + 1 - next_free more
    // codes), or at once (-1) after CLEAR. One compare a code instead of
    // three; at the bound the literal test decides.
    int bound;
    unsigned code_width;     // as in the record, 9..14
    std::uint32_t code_mask; // 2^code_width - 1
    unsigned max_code;       // as in the record
    unsigned next_free;      // as in the record
    unsigned old_code;       // as in the record
    unsigned in_code;        // as in the record
    // As in the record; 64 bits wide: a narrower local, spilled and then
    // reloaded 64 bits wide (as compilers do to shift it into a tail),
    // stalls the load.
    std::uint64_t first_char;

    void rebound() {
        bound = group_bits;
        if (next_free > max_code) {
            bound = -1;
        } else if (max_code < LZW_TABLE_SIZE) {
            const int growth = bit_offset + static_cast<int>((max_code + 1 - next_free) * code_width);
            if (growth < bound) bound = growth;
        }
    }
    void set_width(const LzwWidth& width) {
        code_width = width.code_width;
        max_code = width.max_code;
        code_mask = (1u << code_width) - 1;
    }
    void load(const LzwDecoder& d) {
        next_free = d.next_free;
        set_width({d.code_width, d.max_code});
        old_code = d.old_code;
        in_code = d.in_code;
        bit_offset = d.bit_offset;
        group_bits = d.group_bits;
        first_char = d.first_char;
        group = d.code_group.data();
        rebound();
    }
    void save(LzwDecoder& d) const {
        d.next_free = static_cast<std::uint16_t>(next_free);
        d.code_width = static_cast<std::uint16_t>(code_width);
        d.max_code = static_cast<std::uint16_t>(max_code);
        d.old_code = static_cast<std::uint16_t>(old_code);
        d.in_code = static_cast<std::uint16_t>(in_code);
        d.bit_offset = static_cast<std::int16_t>(bit_offset);
        d.group_bits = static_cast<std::int16_t>(group_bits);
        d.first_char = static_cast<std::uint8_t>(first_char);
        if (group != d.code_group.data()) std::memcpy(d.code_group.data(), group, code_width);
    }
};

template <bool Growing, unsigned width>
unsigned run_steady(LzwDecoder& d, ArchiveInput& in, LzwRegisters& run, std::uint8_t*& out, std::uint8_t* end);

// A whole group of `width` bytes as two 8-byte words: low, its first 8
// bytes, and high, its last 8 (they overlap, as a group has 9 to 14 bytes).
// Code k, bits k * width up, lies whole in one of them: in low while it ends
// within 64 bits, else in high, which begins at bit 8 * (width - 8). The
// shifts are constants: a group's codes are taken with a shift and a mask
// each, not a load each.
template <unsigned width, unsigned k>
constexpr unsigned code_in_group(std::uint64_t low, std::uint64_t high) {
    constexpr std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    constexpr unsigned first = k * width;
    if constexpr (first + width <= 64) {
        return static_cast<unsigned>((low >> first) & mask);
    } else {
        static_assert(first >= 8 * (width - 8), "a code past the low word begins in the high one");
        return static_cast<unsigned>((high >> (first - 8 * (width - 8))) & mask);
    }
}
// The same code times 16, the byte offset of its description (see
// LzwString): one shift and mask, where the code and then the offset would
// take two shifts.
template <unsigned width, unsigned k>
constexpr std::size_t offset_in_group(std::uint64_t low, std::uint64_t high) {
    constexpr unsigned scale = 4;
    static_assert(sizeof(LzwString) == 1u << scale);
    constexpr std::uint64_t mask = ((std::uint64_t{1} << width) - 1) << scale;
    constexpr unsigned first = k * width;
    if constexpr (first < scale) {
        return static_cast<std::size_t>((low << (scale - first)) & mask);
    } else if constexpr (first + width <= 64) {
        return static_cast<std::size_t>((low >> (first - scale)) & mask);
    } else {
        return static_cast<std::size_t>((high >> (first - 8 * (width - 8) - scale)) & mask);
    }
}
static_assert(code_in_group<9, 7>(0, 0xFF80000000000000u) == 0x1FF, "the last 9-bit code: the top 9 bits of the high word");
static_assert(offset_in_group<12, 0>(0xABC, 0) == 0xABC0 && offset_in_group<12, 5>(0, 0xABCull << 28) == 0xABC0,
              "offsets are the codes times 16");
static_assert(code_in_group<14, 4>(0, 0x3FFFu << 8) == 0x3FFF, "the fifth 14-bit code: bits 56-69 of the group");
static_assert(code_in_group<14, 3>(0x3FFFull << 42, 0) == 0x3FFF, "the fourth 14-bit code: bits 42-55");

// A whole group is taken by the group step when the chunk has this much room
// left: 8 strings of at most 8 bytes, each written with one 8-byte store.
inline constexpr std::ptrdiff_t GROUP_ROOM = 64;

// run_steady with the width as a constant: one instance per width.
template <bool Growing>
unsigned run_steady_at(LzwDecoder& d, ArchiveInput& in, LzwRegisters& run, std::uint8_t*& out, std::uint8_t* end) {
    switch (run.code_width) {
        case 9: return run_steady<Growing, 9>(d, in, run, out, end);
        case 10: return run_steady<Growing, 10>(d, in, run, out, end);
        case 11: return run_steady<Growing, 11>(d, in, run, out, end);
        case 12: return run_steady<Growing, 12>(d, in, run, out, end);
        case 13: return run_steady<Growing, 13>(d, in, run, out, end);
        default: return run_steady<Growing, 14>(d, in, run, out, end);
    }
}

// The steady state of the fast path, entered with old_code below next_free
// and trusted, no CLEAR pending (so next_free > 256) and no width change due
// (next_free <= max_code; the table's filling counts as one: the code after
// the entry that fills it begins a new group): codes of the current width,
// each of a trusted string or the KwKwK code, that fit, written and entered
// as the general loop would.
//
// A whole group holds 8 codes in code_width bytes, so groups that follow
// each other in the input buffer are one run of bits: the run reads codes
// at one bit position over the buffer and needs one bound, the end of the
// last group it may take (one that lies whole in the bytes the last read
// delivered and LZW_GROUP_SPAN bytes before the buffer's end, for the
// 4-byte loads: read_group would take it without a refill; a group in
// code_group is the last) or, while the table grows, the code after which
// the width changes, whichever comes first. It ends there, or at a code it
// does not take (a CLEAR, a code above next_free, a string not trusted or
// longer than the room left: the rest of a chunk's last string is the
// general loop's), or when the chunk is full, and sets the group, bit_offset and input_index the literal reads
// would have left, and in run the fields it moved (group, bit_offset,
// next_free, old_code and in_code, first_char; the bound is left to the
// caller). Growing tells whether
// entries are added (it cannot change within a run: the bound stops it
// where the table fills). Leaves out behind the last byte written and
// returns the code not taken (read: the general loop handles it next), or
// NO_CODE. Every value lives in a local, so that the stores of the output,
// which may alias anything, force no reloads, and old_code's description is
// carried from the code before, not reloaded.
//
// Most codes are taken a group at a time (the group step below): the
// group's bytes as two words, each code cut from them with constant shifts,
// and the room tested once for the group rather than once a code; codes
// the group step does not take, and those of groups the bound cuts short,
// are taken one by one (take_at) with the room test of each.
template <bool Growing, unsigned width>
[[gnu::noinline]] unsigned run_steady(LzwDecoder& d, ArchiveInput& in, LzwRegisters& run, std::uint8_t*& out_ref,
                                      std::uint8_t* const end) {
    constexpr std::uint32_t code_mask = (1u << width) - 1;
    // The bits are those of the input buffer, or of code_group alone when
    // the current group was copied there (it spans a refill, or lies near
    // the buffer's end, or was cut short): the run then ends with it.
    const bool in_buffer = run.group != d.code_group.data();
    const std::uint8_t* const input = in_buffer ? in.input_buffer.data() : d.code_group.data();
    const int first_group = static_cast<int>(run.group - input);  // byte where the current group begins
    // Groups after the current one that may be taken: k of them, the last
    // beginning at first_group + k * width.
    int groups = 0;
    if (in_buffer) {
        const int by_count = (static_cast<int>(in.input_count) - first_group - static_cast<int>(width)) / static_cast<int>(width);
        const int by_buffer = (static_cast<int>(INPUT_BLOCK - LZW_GROUP_SPAN) - first_group) / static_cast<int>(width);
        groups = std::max(0, std::min(by_count, by_buffer));
    }
    // Entry (see above): old_code below next_free and trusted, no CLEAR
    // pending, no width change due, and the width the one the run is for.
    QUILLOW_CHECK(run.old_code < run.next_free && d.strings[run.old_code].length() != 0 && run.next_free > LZW_CLEAR &&
                  run.next_free <= run.max_code && run.code_width == width &&
                  (run.next_free < LZW_TABLE_SIZE) == Growing);
    // The 4-byte loads stay in the array the group lies in.
    const std::uint8_t* const input_end = in_buffer ? in.input_buffer.data() + INPUT_BLOCK : d.code_group.data() + LZW_GROUP_SPAN;
    int position = first_group * 8 + run.bit_offset;  // bit of input where the next code begins
    // group_bits is 7 * width + 1 for a whole group, as every group in the
    // buffer is.
    int bound = (first_group + groups * static_cast<int>(width)) * 8 + run.group_bits;
    if constexpr (Growing) {
        bound = std::min(bound, position + static_cast<int>((run.max_code + 1 - run.next_free) * width));
    }
    if (position >= bound) return NO_CODE;

    std::uint8_t* out = out_ref;
    std::uint8_t* const out_start = out;
    // Entry: more than 7 bytes of room (see the caller). Each string is
    // written with room for write_fast (take) or for the group step's stores,
    // so out stays at or below end.
    QUILLOW_CHECK(end - out > 7);
    const LzwString* const strings = d.strings.data();
    auto at = static_cast<unsigned>(position);
    const auto stop = static_cast<unsigned>(bound);
    unsigned next_free = run.next_free;
    unsigned old_code = run.old_code;
    // Growing: old_code's description, carried from the code before; a full
    // table needs it only at the end, for first_char.
    // Kept as two words (see the group step below).
    std::uint64_t prev_tail = Growing ? strings[old_code].tail : 0;  // trusted, old_code < next_free (see the caller)
    std::uint64_t prev_meta = Growing ? strings[old_code].meta : 0;
    unsigned pending = NO_CODE;
    // One code read and, unless it is left to the general loop (pending),
    // written and entered; false when it was left. The steps are inlined
    // wherever they are used, so that the state they share stays in
    // registers (a call would keep it in memory).
    const auto take = [&](unsigned code) __attribute__((always_inline)) -> bool {
        LzwString s = strings[code];
        if constexpr (Growing) {
            if (code >= next_free) {
                // KwKwK: the code about to be entered, old_code's string and
                // its own first byte. Any other code not in the table is left
                // to the general loop.
                if (code != next_free) {
                    pending = code;
                    return false;
                }
                const LzwString prev{prev_tail, prev_meta};
                s = extend(prev, static_cast<std::uint16_t>(old_code), prev.first());
            }
        } else {
            QUILLOW_CHECK(next_free == LZW_TABLE_SIZE);  // every code is in the full table
        }
        // write_fast, with the length test: a CLEAR fails it (256's
        // description is never trusted, length 0), and so does a string
        // without room for the tail's store (length + 7 bytes; a group step
        // may have left less than 7). A string that still fits is written
        // exactly, as the general loop would (near the chunk's end: its
        // last strings stay in the run); one that does not is left.
        const unsigned length = s.length();
        const unsigned before = length - 1u;
        if (std::uint64_t{before} + 8 > static_cast<std::uint64_t>(end - out)) [[unlikely]] {
            if (length == 0 || length > static_cast<std::size_t>(end - out)) {
                pending = code;
                return false;
            }
            write_exact(d, s, out, end);
        } else {
            store_low<std::uint64_t>(out + (before & ~7u), s.tail);
            if (before >= 8) write_links(d, s, out);
        }
        out += length;
        QUILLOW_CHECK(out <= end);
        if constexpr (Growing) {
            // add_entry without its trust test, which passes: prev is
            // trusted and old_code < next_free, on entry and after every
            // code taken.
            store_entry(d, next_free, old_code, s.first(),
                        extend(LzwString{prev_tail, prev_meta}, static_cast<std::uint16_t>(old_code), s.first()));
            ++next_free;
            prev_tail = s.tail;
            prev_meta = s.meta;
            old_code = code;
        }
        return true;
    };
    // The code at bit `at`, read with one 4-byte load. Entry: the group of
    // at lies in the span of bytes the bound allows (see LZW_GROUP_SPAN).
    const auto take_at = [&]() __attribute__((always_inline)) -> bool {
        QUILLOW_CHECK(at / 8 + 4 <= static_cast<unsigned>(first_group) + static_cast<unsigned>(groups) * width + LZW_GROUP_SPAN &&
                      input + at / 8 + 4 <= input_end);
        const unsigned code = (load_low<std::uint32_t>(input + (at >> 3)) >> (at & 7)) & code_mask;
        at += width;
        return take(code);
    };
    // The group step: code k of the whole group in low and high (the group
    // begins at bit group_at), taken as take takes it. Unchecked, when the
    // group began with GROUP_ROOM bytes of room: a string of at most 8
    // bytes is one store and no room test (each takes at most the 8 it
    // stores), a longer one is taken when it leaves 8 bytes behind it for
    // each code after it (so they still have theirs). Checked, near the
    // chunk's end: each string has take's room test. Any other code (a
    // CLEAR, a string not trusted, one without its room, a code above
    // next_free that is not KwKwK) is left unread, `at` at its first bit, to
    // take_at.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    unsigned group_at = 0;
    const auto group_step = [&]<bool checked, unsigned k>() __attribute__((always_inline)) -> bool {
        unsigned code = 0;
        // The description as two words, not a record: a record is copied as
        // one 16-byte vector load, its words then moved out through the
        // stack.
        std::uint64_t tail = 0;
        std::uint64_t meta = 0;
        if constexpr (Growing) {
            code = code_in_group<width, k>(low, high);
            tail = strings[code].tail;
            meta = strings[code].meta;
        } else {
            // A full table needs no code but the last (old_code, found
            // after the run): the description is reached by its offset.
            const std::size_t offset = offset_in_group<width, k>(low, high);
            const auto* const table = reinterpret_cast<const std::uint8_t*>(strings);
            std::memcpy(&tail, table + offset + offsetof(LzwString, tail), sizeof tail);
            std::memcpy(&meta, table + offset + offsetof(LzwString, meta), sizeof meta);
        }
        if constexpr (Growing) {
            if (code >= next_free) [[unlikely]] {
                if (code != next_free) {
                    at = group_at + k * width;
                    return false;
                }
                const LzwString prev{prev_tail, prev_meta};
                const LzwString kwkwk = extend(prev, static_cast<std::uint16_t>(old_code), prev.first());
                tail = kwkwk.tail;
                meta = kwkwk.meta;
            }
        }
        const auto length = static_cast<unsigned>(meta & 0xFFFF);
        const unsigned before = length - 1u;
        if (before < 8 && (!checked || end - out >= 8)) [[likely]] {
            store_low<std::uint64_t>(out, tail);
        } else {
            // The room a longer string leaves behind: 8 bytes for each code
            // after it in the group, unchecked (their stores), and at least
            // the 7 past it its tail's store may reach. Length 0 (not
            // trusted) makes before the largest: it fails too.
            constexpr std::size_t after = checked || k == 7 ? 7 : 8 * (7 - k);
            if (std::uint64_t{before} + 1 + after > static_cast<std::uint64_t>(end - out)) {
                at = group_at + k * width;
                return false;
            }
            store_low<std::uint64_t>(out + (before & ~7u), tail);
            write_links(d, LzwString{tail, meta}, out);
        }
        out += length;
        QUILLOW_CHECK(out <= end);
        if constexpr (Growing) {
            const LzwString s{tail, meta};
            store_entry(d, next_free, old_code, s.first(),
                        extend(LzwString{prev_tail, prev_meta}, static_cast<std::uint16_t>(old_code), s.first()));
            ++next_free;
            prev_tail = s.tail;
            prev_meta = s.meta;
            old_code = code;
        }
        return true;
    };
    // The whole group, unchecked; false at a code left.
    const auto take_whole = [&]<unsigned... k>(std::integer_sequence<unsigned, k...>) __attribute__((always_inline)) -> bool {
        return (group_step.template operator()<false, k>() && ...);
    };
    // Codes `first` to 7 of the group; false at a code left.
    const auto take_group = [&]<bool checked>(unsigned first) __attribute__((always_inline)) -> bool {
        switch (first) {
            case 0: if (!group_step.template operator()<checked, 0>()) return false; [[fallthrough]];
            case 1: if (!group_step.template operator()<checked, 1>()) return false; [[fallthrough]];
            case 2: if (!group_step.template operator()<checked, 2>()) return false; [[fallthrough]];
            case 3: if (!group_step.template operator()<checked, 3>()) return false; [[fallthrough]];
            case 4: if (!group_step.template operator()<checked, 4>()) return false; [[fallthrough]];
            case 5: if (!group_step.template operator()<checked, 5>()) return false; [[fallthrough]];
            case 6: if (!group_step.template operator()<checked, 6>()) return false; [[fallthrough]];
            default: return group_step.template operator()<checked, 7>();
        }
    };
    // Whole groups begin every 8 * width bits from the first one's start.
    const unsigned groups_from = static_cast<unsigned>(first_group) * 8;
    // A code is read only while there is room: at the chunk's end the
    // literal decoder stops without reading the next.
    while (at < stop && out != end) {
        group_at = at - (at - groups_from) % (8 * width);
        if (group_at + 7 * width < stop && end - out >= 8) {
            // The rest of a whole group the bound allows, from the code at `at`.
            QUILLOW_CHECK(group_at % 8 == 0 && input + group_at / 8 + width <= input_end);
            const std::uint8_t* const group = input + group_at / 8;
            low = load_low<std::uint64_t>(group);
            high = load_low<std::uint64_t>(group + width - 8);
            const unsigned first = (at - group_at) / width;
            if (end - out >= GROUP_ROOM ? take_group.template operator()<false>(first)
                                        : take_group.template operator()<true>(first)) {
                at = group_at + 8 * width;
                // Then whole groups from their first code while the bound
                // and the room allow.
                bool whole = true;
                while (at + 7 * width < stop && end - out >= GROUP_ROOM) {
                    QUILLOW_CHECK(input + at / 8 + width <= input_end);
                    group_at = at;
                    low = load_low<std::uint64_t>(input + at / 8);
                    high = load_low<std::uint64_t>(input + at / 8 + width - 8);
                    if (!take_whole(std::make_integer_sequence<unsigned, 8>{})) {
                        whole = false;
                        break;
                    }
                    at += 8 * width;
                }
                if (whole) continue;
            }
        }
        // The code a group step left (unless the chunk is full), or one of
        // a group the bound cuts short, or of the chunk's last 7 bytes: one
        // by one.
        if (out == end || !take_at()) break;
    }
    position = static_cast<int>(at);
    if constexpr (!Growing) {
        // old_code is the last code taken: the one before `at`, or before
        // the code left to the general loop; none when that was the first.
        const unsigned taken_end = pending == NO_CODE ? at : at - width;
        if (taken_end > static_cast<unsigned>(first_group * 8 + run.bit_offset)) {
            const unsigned last = taken_end - width;
            old_code = (load_low<std::uint32_t>(input + (last >> 3)) >> (last & 7)) & code_mask;
        }
        prev_meta = strings[old_code].meta;
    }

    // The group of the last code read, and the bits of it read so far
    // (a group read to its end stays current until the next code is read).
    const int read = position - first_group * 8;  // > 0: one code at least was read
    const int group_index = (read - 1) / static_cast<int>(8 * width);  // 0 in code_group
    const int group_start = first_group + group_index * static_cast<int>(width);
    run.group = input + group_start;
    run.bit_offset = read - group_index * static_cast<int>(8 * width);
    if (in_buffer) in.input_index = static_cast<std::uint16_t>(group_start + static_cast<int>(width));
    run.next_free = next_free;
    run.old_code = run.in_code = old_code;
    if (out != out_start) run.first_char = LzwString{prev_tail, prev_meta}.first();
    out_ref = out;
    return pending;
}

// The literal read_group for a group the input buffer does not hold whole:
// the bytes the buffer still has are taken at once (next_input_byte would
// hand them out one by one, without a read), then each further byte through
// read_byte, whose refill reads as the literal decoder's would: the first
// one, and at the end of the file, or after a failed read, each one.
Status read_group_across(LzwDecoder& d, ArchiveInput& in) {
    const unsigned width = d.code_width;
    unsigned got = 0;  // a local: stores into code_group could alias the record's fields
    for (;;) {
        const unsigned held = in.input_index < in.input_count ? static_cast<unsigned>(in.input_count - in.input_index) : 0;
        const unsigned take = std::min(width - got, held);
        std::memcpy(d.code_group.data() + got, in.input_buffer.data() + in.input_index, take);
        in.input_index = static_cast<std::uint16_t>(in.input_index + take);
        got += take;
        if (got == width) break;
        const Result<std::uint8_t> b = read_byte(in);
        if (!b.ok) {
            if (got == 0) {
                d.group_bits = 0;  // as the literal read leaves it: no byte of the group read
                return Status::failure(CODE_LZW_NO_GROUP);
            }
            break;  // a later failure cuts the group short
        }
        d.code_group[got++] = b.value;
    }
    d.bit_offset = 0;
    d.group_bits = static_cast<std::int16_t>(static_cast<int>(got) * 8 - static_cast<int>(width) + 1);
    return Status::success();
}

// The fast path of one decode call with trace off.
Status decode_fast(LzwDecoder& d, ByteStack& stack, ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n) {
    LzwLiteral<false> literal{d, stack, in};
    std::uint16_t written = 0;
    if (d.mode == LzwMode::first_code) {
        if (const Status first = literal.write_first_code(buffer); !first.ok) return first;
        written = 1;
        if (written == n) return Status::success();  // the next code waits for the next call
    } else if (d.mode == LzwMode::string) {
        // The rest of a string that did not fit the previous call.
        written = literal.write_string(buffer, n);
        if (d.mode == LzwMode::string || written == n) return Status::success();
    }

    LzwRegisters r;
    // The literal get_code with trace off. A group that lies whole in the
    // input buffer is taken as code_width calls of read_byte would take it,
    // without a refill; otherwise read_group_across reads it, with the
    // refills. Entry of the 4-byte load: bit_offset / 8 <= 12 (see
    // LZW_GROUP_SPAN), and when group points into the input buffer, the group
    // starts LZW_GROUP_SPAN bytes or more before the buffer's end.
    const auto next_code = [&](bool after_clear) -> Result<std::uint16_t> {
        if (r.bit_offset >= r.bound && (after_clear || r.bit_offset >= r.group_bits || r.next_free > r.max_code)) {
            r.set_width(next_width(r.code_width, r.max_code, r.next_free, after_clear));
            const unsigned at = in.input_index;
            if (static_cast<int>(in.input_count) - static_cast<int>(at) >= static_cast<int>(r.code_width)) {
                if (at + LZW_GROUP_SPAN <= INPUT_BLOCK) {
                    r.group = in.input_buffer.data() + at;
                } else {
                    std::memcpy(d.code_group.data(), in.input_buffer.data() + at, r.code_width);
                    r.group = d.code_group.data();
                }
                in.input_index = static_cast<std::uint16_t>(at + r.code_width);
                r.bit_offset = 0;
                r.group_bits = static_cast<int>(r.code_width * 7 + 1);  // code_width * 8 - code_width + 1
                r.rebound();
            } else {
                r.save(d);
                if (const Status read = read_group_across(d, in); !read.ok) return Result<std::uint16_t>::failure(read.code);
                r.load(d);
            }
        }
        QUILLOW_CHECK(r.bit_offset >= 0 && r.bit_offset / 8 + 4 <= LZW_GROUP_SPAN &&
                      (r.group == d.code_group.data() || r.group + LZW_GROUP_SPAN <= in.input_buffer.data() + INPUT_BLOCK));
        const std::uint32_t bits = load_low<std::uint32_t>(r.group + (r.bit_offset >> 3));
        const auto code = static_cast<std::uint16_t>((bits >> (r.bit_offset & 7)) & r.code_mask);
        r.bit_offset += static_cast<int>(r.code_width);
        return Result<std::uint16_t>::success(code);
    };

    // Entry: written < n, mode code (the stack is empty and the last
    // string's entry made).
    r.load(d);
    unsigned pending = NO_CODE;  // a code the steady run read and left to the general loop
    std::uint8_t* const end = buffer + n;
    for (;;) {
        QUILLOW_CHECK(written < n && stack.depth == 0);
        // One call of next_code, in a loop for the code after a CLEAR (not
        // tested for CLEAR again), so that it is inlined once.
        unsigned code = pending;
        pending = NO_CODE;
        for (bool after_clear = false;;) {
            if (code == NO_CODE) {
                const Result<std::uint16_t> read = next_code(after_clear);
                if (!read.ok) return read.status();
                code = read.value;
            }
            if (code != LZW_CLEAR || after_clear) break;
            code = NO_CODE;
            r.next_free = LZW_CLEAR;
            r.bound = -1;
            after_clear = true;
        }
        r.in_code = code;
        const unsigned room = n - written;
        std::uint8_t* const out = buffer + written;
        // The string's description: the code's own, or for a code not yet
        // in the table (KwKwK) old_code's followed by first_char.
        LzwString string{};  // length 0: not trusted
        if (code < r.next_free) {
            string = d.strings[code];
        } else if (r.old_code < r.next_free && d.strings[r.old_code].length() != 0) {
            string = extend(d.strings[r.old_code], static_cast<std::uint16_t>(r.old_code), r.first_char);
        }
        if (string.length() != 0 && string.length() <= room) {
            if (string.length() + 7 <= room) {
                write_fast(d, string, out, end);
            } else {
                write_exact(d, string, out, end);
            }
            r.first_char = string.first();
            written = static_cast<std::uint16_t>(written + string.length());
            if (r.next_free < LZW_TABLE_SIZE) {
                add_entry(d, static_cast<std::uint16_t>(r.next_free), static_cast<std::uint16_t>(r.old_code),
                          r.first_char);
                ++r.next_free;
                // The bound counts the codes left at this width from the
                // entries made when it was set; a code the steady run read
                // and left here had its entry still to make.
                if (r.next_free > r.max_code) r.bound = -1;
            }
            r.old_code = r.in_code;
            if (written == n) {
                r.save(d);
                return Status::success();
            }
            if (n - written > 7 && r.next_free <= r.max_code && r.old_code < r.next_free &&
                d.strings[r.old_code].length() != 0) {
                // The steady run works on a copy, so that r itself never
                // has its address taken and stays in registers.
                LzwRegisters run = r;
                std::uint8_t* end_of_run = buffer + written;
                pending = r.next_free < LZW_TABLE_SIZE ? run_steady_at<true>(d, in, run, end_of_run, buffer + n)
                                                       : run_steady_at<false>(d, in, run, end_of_run, buffer + n);
                r = run;
                r.rebound();
                written = static_cast<std::uint16_t>(end_of_run - buffer);
                if (written == n) {
                    r.save(d);
                    return Status::success();
                }
            }
            continue;
        }
        // A string that does not fit, or is not trusted: pushed by the
        // literal walk (with its loop check), then popped as far as room.
        r.save(d);
        if (const Status pushed = literal.push_string(static_cast<std::uint16_t>(code)); !pushed.ok) return pushed;
        written = static_cast<std::uint16_t>(written + literal.write_string(out, static_cast<std::uint16_t>(room)));
        if (d.mode == LzwMode::string || written == n) return Status::success();  // the entry waits for the rest
        r.load(d);
    }
}

}  // namespace

Status LzwDecoder::decode(ArchiveInput& in, ByteStack& stack, bool trace, std::uint8_t* buffer,
                          std::uint16_t n) {
    if (trace) return LzwLiteral<true>{*this, stack, in}.decode(buffer, n);
    return decode_fast(*this, stack, in, buffer, n);
}

}  // namespace quillow
