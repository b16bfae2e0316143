#include "decoders/lzw_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "decoders/input_fast.h"
#include "runtime/dos_file.h"
#include "runtime/format.h"

namespace quillow {

namespace {

// The description of p's string followed by the byte c.
inline LzwString extend(const LzwString& from, std::uint16_t p, std::uint64_t c) {
    // One more byte, the same first byte; the link becomes p itself when
    // p's string is a whole number of blocks, chosen without a branch (a
    // mask), as it changes with every eighth length.
    const std::uint64_t whole = 0 - static_cast<std::uint64_t>((from.meta & 7) == 0);
    std::uint64_t meta = from.meta + 1;
    meta ^= (meta ^ (std::uint64_t{p} << 16)) & (whole & 0xFFFF0000u);
    return {(from.last8 >> 8) | (c << 56), meta};
}

// Stores entry e = (p, c) with the fast path's description of its string.
inline void store_entry(LzwDecoder& d, unsigned e, unsigned p, std::uint64_t c, const LzwString& description) {
    d.prefix[e] = static_cast<std::uint16_t>(p);
    d.suffix[e] = static_cast<std::uint8_t>(c);
    d.strings[e] = description;
}

// Makes entry e = (p, c): its prefix and suffix, and the fast path's
// description of its string. The description is trusted only when p < e
// and p's own is: every code in [256, next_free) has been entered since the
// fork's start or the last CLEAR (next_free only grows in between), except
// 256 at the fork's start, whose description start distrusts; so a chain of
// trusted codes, each below the one before it, is of entries made in this
// stretch, none of which can have been made again since. In a well-formed
// stream every code that is read is trusted; a damaged one (a code above
// next_free as prefix, a loop) leaves its strings to the literal walk.
// Entry 256 (made by the code after a CLEAR) is never trusted either: read
// as a code, 256 is a CLEAR (or, just after one, not yet in the table), so
// its description would serve nothing, and a steady run can let the length
// test turn CLEAR away.
void add_entry(LzwDecoder& d, std::uint16_t e, std::uint16_t p, std::uint64_t c) {
    const LzwString& from = d.strings[p];
    const bool trusted = p < e && from.length() != 0 && e != LZW_CLEAR;
    store_entry(d, e, p, c, trusted ? extend(from, p, c) : LzwString{});
}

// One walk through the decoder for one decode call. Trace is a template
// argument so that the trace test is made once per call, not per byte; with
// Trace false no line is ever built or written.
template <bool Trace>
struct LzwRun {
    LzwDecoder& d;
    ByteStack& stack;
    ArchiveInput& in;

    // One trace line is one write to standard output; a failed or short
    // write is ignored.
    void trace_write(const std::uint8_t* text, std::uint16_t count) {
        (void)dos_write(*in.os, STDOUT_HANDLE, text, count);
    }

    void trace_text(const char* text, std::uint16_t count) {
        trace_write(reinterpret_cast<const std::uint8_t*>(text), count);
    }

    // "xx pushed" / "xx popped", CR LF: 11 bytes.
    void trace_byte(std::uint8_t b, const char* verb) {
        std::uint8_t line[11] = {0, 0, ' ', 0, 0, 0, 0, 0, 0, '\r', '\n'};
        format_hex(b, line, 2);
        std::copy(verb, verb + 6, line + 3);
        trace_write(line, sizeof line);
    }

    void push(std::uint8_t b) {
        if (stack.push_byte(b) && Trace) trace_byte(b, "pushed");
    }

    bool pop(std::uint8_t& b) {
        if (!stack.pop_byte(b)) return false;
        if constexpr (Trace) trace_byte(b, "popped");
        return true;
    }

    // Reads code_width bytes into code_group; only a failure on the first
    // byte fails the group (with -5, not the read's code); a later failure
    // cuts the group short. At the end of the file read_byte keeps handing
    // out its repeated byte, so a short last group is filled out with it.
    Status read_group() {
        d.group_bits = 0;
        while (d.group_bits < static_cast<std::int16_t>(d.code_width)) {
            const Result<std::uint8_t> b = next_input_byte(in);
            if (!b.ok) {
                if (d.group_bits == 0) return Status::failure(CODE_LZW_NO_GROUP);
                break;
            }
            d.code_group[static_cast<std::size_t>(d.group_bits++)] = b.value;
        }
        d.bit_offset = 0;
        d.group_bits = static_cast<std::int16_t>(d.group_bits * 8 - d.code_width + 1);
        return Status::success();
    }

    Result<std::uint16_t> get_code() {
        if (d.clear_flag != 0 || d.bit_offset >= d.group_bits || d.next_free > d.max_code) {
            if (d.next_free > d.max_code) {
                if (d.code_width == LZW_MAX_WIDTH) {
                    d.max_code = LZW_TABLE_SIZE;  // full: no entry is added until CLEAR
                } else {
                    ++d.code_width;
                    d.max_code = static_cast<std::uint16_t>((1u << d.code_width) - 1);
                }
            }
            if (d.clear_flag != 0) {
                d.code_width = LZW_MIN_WIDTH;
                d.max_code = 511;
                d.clear_flag = 0;
            }
            const Status group = read_group();
            if (!group.ok) return Result<std::uint16_t>::failure(group.code);
        }
        // The code's bits lie in bytes first..last of the group, last =
        // (bit_offset + code_width - 1) / 8 <= code_width - 1 (a code never
        // passes the end of a group of code_width bytes), and since a code
        // has at least 9 bits, last > first: byte first + 1 is always read,
        // first + 2 only when the code reaches into it.
        const auto first = static_cast<std::size_t>(d.bit_offset >> 3);
        const unsigned shift = static_cast<unsigned>(d.bit_offset & 7);
        std::uint32_t bits = d.code_group[first] | (std::uint32_t{d.code_group[first + 1]} << 8);
        if (shift + d.code_width > 16) bits |= std::uint32_t{d.code_group[first + 2]} << 16;
        const auto code = static_cast<std::uint16_t>((bits >> shift) & ((1u << d.code_width) - 1));
        d.bit_offset = static_cast<std::int16_t>(d.bit_offset + d.code_width);
        if constexpr (Trace) {
            // "GetCode output: xxxx ", CR LF: 23 bytes.
            std::uint8_t line[] = "GetCode output: xxxx \r\n";
            format_hex(code, line + 16, 4);
            trace_write(line, sizeof line - 1);
        }
        return Result<std::uint16_t>::success(code);
    }

    // Leaves the string of the next code on the stack, first byte on top.
    Status decode_code() {
        Result<std::uint16_t> read = get_code();
        if (!read.ok) return read.status();
        if (read.value == LZW_CLEAR) {
            d.clear_flag = 1;
            d.next_free = LZW_CLEAR;
            if constexpr (Trace) trace_text("CLEAR code encountered\r\n", 24);
            read = get_code();  // not tested for CLEAR again
            if (!read.ok) return read.status();
        }
        return push_string(read.value);
    }

    // The rest of decode_code once the code is read (and a CLEAR handled).
    Status push_string(std::uint16_t code) {
        d.in_code = code;
        if (code >= d.next_free) {  // KwKwK, and every other code not yet in the table
            push(d.first_char);
            code = d.old_code;
            if constexpr (Trace) trace_text("KwKwK condition encountered\r\n", 29);
        }
        // In a damaged stream the prefix links can loop without reaching a
        // byte. An acyclic walk visits each code 256..16383 at most once, so
        // a walk that would take step 16129 is in a loop: the decode fails
        // with CODE_LZW_LOOP and the fork is abandoned (the bytes pushed so
        // far stay on the stack, unwritten).
        std::uint16_t steps = 0;
        while (code >= 256) {
            if (steps == LZW_LONGEST_WALK) return Status::failure(CODE_LZW_LOOP);
            push(d.suffix[code]);
            code = d.prefix[code];
            ++steps;
        }
        const auto byte = static_cast<std::uint8_t>(code);  // suffix of a code below 256 is the code
        push(byte);
        d.first_char = byte;
        return Status::success();
    }

    // The string of the current code is written out: make its entry.
    void finish_string() {
        if (d.next_free < LZW_TABLE_SIZE) {
            add_entry(d, d.next_free, d.old_code, d.first_char);
            ++d.next_free;
        }
        d.old_code = d.in_code;
    }

    // The first code of a fork makes no entry and does not pass through the
    // stack: its low byte is written directly.
    Status write_first_code(std::uint8_t* buffer) {
        const Result<std::uint16_t> read = get_code();
        if (!read.ok) return read.status();
        buffer[0] = static_cast<std::uint8_t>(read.value);
        d.first_char = buffer[0];
        d.old_code = read.value;
        d.first_code = false;
        return Status::success();
    }

    Status decode(std::uint8_t* buffer, std::uint16_t n) {
        std::uint16_t written = 0;
        if (d.first_code) {
            if (const Status first = write_first_code(buffer); !first.ok) return first;
            written = 1;
            if (n == 1) return Status::success();  // the next code waits for the next call
            const Status next = decode_code();
            if (!next.ok) return next;
        }
        for (;;) {
            // Entry: written < n; the stack holds the rest of the current
            // string, or is empty when the last string was finished.
            if (stack.depth == 0) {
                const Status next = decode_code();
                if (!next.ok) return next;
            }
            if constexpr (Trace) {
                std::uint8_t b = 0;
                (void)pop(b);  // never empty here
                for (;;) {
                    buffer[written++] = b;
                    if (!pop(b)) break;
                    if (written == n) {
                        push(b);  // the byte beyond the count goes back
                        return Status::success();
                    }
                }
            } else {
                // Without trace lines pops and pushes are unseen: copy the
                // top of the stack in one loop, leaving any rest in place
                // (the same state as popping it and pushing it back).
                const std::uint16_t k = std::min(stack.depth, static_cast<std::uint16_t>(n - written));
                for (std::uint16_t i = 0; i < k; ++i) buffer[written + i] = stack.bytes[stack.depth - 1u - i];
                stack.depth = static_cast<std::uint16_t>(stack.depth - k);
                written = static_cast<std::uint16_t>(written + k);
                if (stack.depth > 0) return Status::success();
            }
            finish_string();
            if (written == n) return Status::success();
            const Status next = decode_code();
            if (!next.ok) return next;
        }
    }
};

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

// Writes t (1 to 7) bytes of v at `at`, nothing beside them: two stores that
// overlap when t is not a power of two.
inline void store_short(std::uint8_t* at, std::uint64_t v, unsigned t) {
    if (t >= 4) {
        store_low<std::uint32_t>(at, v);
        store_low<std::uint32_t>(at + t - 4, v >> (8 * (t - 4)));
    } else if (t >= 2) {
        store_low<std::uint16_t>(at, v);
        store_low<std::uint16_t>(at + t - 2, v >> (8 * (t - 2)));
    } else {
        at[0] = static_cast<std::uint8_t>(v);
    }
}

// The blocks of a string longer than 8 bytes before its last 8: one store
// of each linked code's last 8 bytes, from the end down to out.
inline void write_links(const LzwDecoder& d, const LzwString& s, std::uint8_t* out) {
    unsigned at = (s.length() - 1u) / 8u * 8u;
    unsigned code = s.link();
    while (at > 0) {
        at -= 8;
        const LzwString& linked = d.strings[code];
        store_low<std::uint64_t>(out + at, linked.last8);
        code = linked.link();
    }
}

// Entry: s is trusted and out has room for s.length bytes. Writes exactly
// out[0, s.length).
inline void write_exact(const LzwDecoder& d, const LzwString& s, std::uint8_t* out) {
    const unsigned length = s.length();
    if (length < 8) {
        store_short(out, s.last8 >> (8 * (8 - length)), length);
        return;
    }
    store_low<std::uint64_t>(out + length - 8, s.last8);
    write_links(d, s, out);
}

// Entry: s is trusted, out has room for s.length bytes, and recent holds the
// 8 bytes in front of out (all of them bytes of this chunk). The string's
// last 8 bytes are one store that ends where the string ends; for a string
// shorter than 8 the bytes in front of it are stored again with the values
// they have, from recent, so no byte ever holds anything but its final
// value and nothing outside [out - 8, out + length) is touched. Longer
// strings add one store per linked block. No branch depends on the length
// but the loop over the blocks: lengths vary from code to code, and a
// mispredicted branch costs more than the shifts. Updates recent.
inline void write_window(const LzwDecoder& d, const LzwString& s, std::uint8_t* out, std::uint64_t& recent) {
    const unsigned length = s.length();
    const unsigned shown = length < 8 ? length : 8;  // bytes of the string among its last 8
    // Two shifts: 8 * shown may be 64, and recent then drops out whole.
    recent = (recent >> (8 * shown - 1) >> 1) | s.last8;
    store_low<std::uint64_t>(out + length - 8, recent);
    write_links(d, s, out);
}

// The top k bytes of the stack into out, top first (the order of k pops).
inline void pop_into(ByteStack& stack, std::uint8_t* out, std::uint16_t k) {
    const std::uint8_t* top = stack.bytes.data() + stack.depth;
    for (std::uint16_t i = 0; i < k; ++i) out[i] = *--top;
    stack.depth = static_cast<std::uint16_t>(stack.depth - k);
}

// The state the steady run works on, taken from the fast path's locals.
struct SteadyRun {
    const std::uint8_t* group;  // in the input buffer, or code_group
    int bit_offset;
    int group_bits;
    unsigned code_width;
    unsigned max_code;
    unsigned next_free;
    unsigned old_code;
    std::uint64_t recent;
    std::uint64_t first_char;
};

inline constexpr unsigned NO_CODE = 0xFFFF;  // above every code

template <bool Growing, unsigned width>
unsigned run_steady(LzwDecoder& d, ArchiveInput& in, SteadyRun& run, std::uint8_t*& out, std::uint8_t* end);

// run_steady with the width as a constant: one instance per width.
template <bool Growing>
unsigned run_steady_at(LzwDecoder& d, ArchiveInput& in, SteadyRun& run, std::uint8_t*& out, std::uint8_t* end) {
    switch (run.code_width) {
        case 9: return run_steady<Growing, 9>(d, in, run, out, end);
        case 10: return run_steady<Growing, 10>(d, in, run, out, end);
        case 11: return run_steady<Growing, 11>(d, in, run, out, end);
        case 12: return run_steady<Growing, 12>(d, in, run, out, end);
        case 13: return run_steady<Growing, 13>(d, in, run, out, end);
        default: return run_steady<Growing, 14>(d, in, run, out, end);
    }
}

// The steady state of the fast path, entered with 8 bytes or more of this
// chunk written (recent holds the last 8), old_code below next_free and
// trusted, no CLEAR pending (so next_free > 256) and no width change due
// (next_free <= max_code; the table's filling counts as one: the code after
// the entry that fills it begins a new group): codes of the current width,
// each of a trusted string or the KwKwK code, that fit, written and entered
// as the general loop would.
//
// A whole group holds 8 codes in code_width bytes, so groups that follow
// each other in the input buffer are one run of bits: the run reads codes
// at one bit position over the buffer and needs one bound, the end of the
// last group it may take (one that lies whole in the bytes the last read
// delivered and 16 bytes before the buffer's end, for the 4-byte loads:
// read_group would take it without a refill; a group in code_group is the
// last) or, while the table grows, the code after which the width changes,
// whichever comes first. It ends there, at the end of the chunk, or at a
// code it does not take (a CLEAR, a code above next_free, a string not
// trusted or too long), and sets the group, bit_offset and input_index the
// literal reads would have left. Growing tells whether entries are added
// (it cannot change within a run: the bound stops it where the table
// fills). Leaves out behind the last byte written and returns the code not
// taken (read: the general loop handles it next), or NO_CODE. Every value
// lives in a local, so that the stores of the output, which may alias
// anything, force no reloads, and old_code's description is carried from
// the code before, not reloaded.
template <bool Growing, unsigned width>
[[gnu::noinline]] unsigned run_steady(LzwDecoder& d, ArchiveInput& in, SteadyRun& run, std::uint8_t*& out_ref,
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
        const int by_buffer = (static_cast<int>(INPUT_BLOCK) - 16 - first_group) / static_cast<int>(width);
        groups = std::max(0, std::min(by_count, by_buffer));
    }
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
    unsigned next_free = run.next_free;
    unsigned old_code = run.old_code;
    std::uint64_t recent = run.recent;
    LzwString prev = d.strings[old_code];  // trusted, with old_code < next_free (see the caller)
    unsigned pending = NO_CODE;
    do {
        const unsigned code = (load_low<std::uint32_t>(input + (position >> 3)) >> (position & 7)) & code_mask;
        position += static_cast<int>(width);
        LzwString s = d.strings[code];
        if (code >= next_free) {
            // KwKwK: the code about to be entered, old_code's string and
            // its own first byte. Any other code not in the table is left
            // to the general loop.
            if (!Growing || code != next_free) {
                pending = code;
                break;
            }
            s = extend(prev, static_cast<std::uint16_t>(old_code), prev.first());
        }
        // A CLEAR fails the length test: 256's description is never trusted.
        if (s.length() - 1u >= static_cast<std::size_t>(end - out)) {
            pending = code;
            break;
        }
        write_window(d, s, out, recent);
        out += s.length();
        if constexpr (Growing) {
            // add_entry without its trust test, which passes: prev is
            // trusted and old_code < next_free, on entry and after every
            // code taken.
            store_entry(d, next_free, old_code, s.first(), extend(prev, static_cast<std::uint16_t>(old_code), s.first()));
            ++next_free;
        }
        prev = s;
        old_code = code;
    } while (position < bound && out != end);

    // The group of the last code read, and the bits of it read so far
    // (a group read to its end stays current until the next code is read).
    const int read = position - first_group * 8;  // > 0: one code at least was read
    const int group_index = (read - 1) / static_cast<int>(8 * width);  // 0 in code_group
    const int group_start = first_group + group_index * static_cast<int>(width);
    run.group = input + group_start;
    run.bit_offset = read - group_index * static_cast<int>(8 * width);
    if (in_buffer) in.input_index = static_cast<std::uint16_t>(group_start + static_cast<int>(width));
    run.next_free = next_free;
    run.old_code = old_code;
    run.recent = recent;
    if (out != out_start) run.first_char = prev.first();
    out_ref = out;
    return pending;
}

// The fast path of one decode call with trace off. Its hot fields live in
// locals: the decoder writes through a byte pointer, which may alias the
// record, so fields kept in the record would be reloaded after every store.
// They go back to the record (save) before anything else reads it (a group
// read byte by byte, the literal walk) and at every return, and are taken up
// again (load) afterwards.
struct LzwFast {
    LzwDecoder& d;
    ByteStack& stack;
    ArchiveInput& in;

    Status decode(std::uint8_t* buffer, std::uint16_t n) {
        LzwRun<false> literal{d, stack, in};
        std::uint16_t written = 0;
        if (d.first_code) {
            if (const Status first = literal.write_first_code(buffer); !first.ok) return first;
            written = 1;
            if (n == 1) return Status::success();  // the next code waits for the next call
        } else if (stack.depth > 0) {
            // The rest of a string that did not fit the previous call.
            const std::uint16_t k = std::min(stack.depth, n);
            pop_into(stack, buffer, k);
            if (stack.depth > 0) return Status::success();
            literal.finish_string();
            written = k;
            if (written == n) return Status::success();
        }

        unsigned next_free = 0, code_width = 0, max_code = 0, clear_flag = 0, old_code = 0, in_code = 0;
        int bit_offset = 0, group_bits = 0;
        std::uint32_t code_mask = 0;  // 2^code_width - 1
        // 64 bits wide: a narrower local, spilled and then reloaded 64 bits
        // wide (as compilers do to shift it into last8), stalls the load.
        std::uint64_t first_char = 0;
        // The current group's bytes: code_group, or the input buffer itself
        // when the group and the 4-byte loads from it lie there (saving a
        // copy per group); save copies them into code_group.
        const std::uint8_t* group = nullptr;
        // bit_offset from which the next read must test for a new group:
        // the group's end, or earlier where the table outgrows the width
        // (next_free grows by one with every code, so after max_code + 1 -
        // next_free more codes), or at once (-1) after CLEAR. One compare a
        // code instead of three; at the bound the literal test decides.
        int bound = 0;
        const auto rebound = [&] {
            bound = group_bits;
            if (clear_flag != 0 || next_free > max_code) {
                bound = -1;
            } else if (max_code < LZW_TABLE_SIZE) {
                const int growth = bit_offset + static_cast<int>((max_code + 1 - next_free) * code_width);
                if (growth < bound) bound = growth;
            }
        };
        const auto load = [&] {
            next_free = d.next_free;
            code_width = d.code_width;
            max_code = d.max_code;
            clear_flag = d.clear_flag;
            old_code = d.old_code;
            in_code = d.in_code;
            bit_offset = d.bit_offset;
            group_bits = d.group_bits;
            code_mask = (1u << code_width) - 1;
            first_char = d.first_char;
            group = d.code_group.data();
            rebound();
        };
        const auto save = [&] {
            d.next_free = static_cast<std::uint16_t>(next_free);
            d.code_width = static_cast<std::uint16_t>(code_width);
            d.max_code = static_cast<std::uint16_t>(max_code);
            d.clear_flag = static_cast<std::uint16_t>(clear_flag);
            d.old_code = static_cast<std::uint16_t>(old_code);
            d.in_code = static_cast<std::uint16_t>(in_code);
            d.bit_offset = static_cast<std::int16_t>(bit_offset);
            d.group_bits = static_cast<std::int16_t>(group_bits);
            d.first_char = static_cast<std::uint8_t>(first_char);
            if (group != d.code_group.data()) std::memcpy(d.code_group.data(), group, code_width);
        };
        // The literal get_code with trace off. A group that lies whole in
        // the input buffer is taken as code_width calls of read_byte would
        // take it, without a refill; otherwise read_group reads it byte by
        // byte, with the refills. Entry of the 4-byte load: bit_offset / 8 <=
        // 12 (see code_group), and when group points into the input buffer,
        // the group starts 16 bytes or more before the buffer's end.
        const auto next_code = [&]() -> Result<std::uint16_t> {
            if (bit_offset >= bound && (clear_flag != 0 || bit_offset >= group_bits || next_free > max_code)) {
                if (next_free > max_code) {
                    if (code_width == LZW_MAX_WIDTH) {
                        max_code = LZW_TABLE_SIZE;  // full: no entry is added until CLEAR
                    } else {
                        ++code_width;
                        max_code = (1u << code_width) - 1;
                    }
                }
                if (clear_flag != 0) {
                    code_width = LZW_MIN_WIDTH;
                    max_code = 511;
                    clear_flag = 0;
                }
                code_mask = (1u << code_width) - 1;
                const unsigned at = in.input_index;
                if (static_cast<int>(in.input_count) - static_cast<int>(at) >= static_cast<int>(code_width)) {
                    if (at + 16 <= INPUT_BLOCK) {
                        group = in.input_buffer.data() + at;
                    } else {
                        std::memcpy(d.code_group.data(), in.input_buffer.data() + at, code_width);
                        group = d.code_group.data();
                    }
                    in.input_index = static_cast<std::uint16_t>(at + code_width);
                    bit_offset = 0;
                    group_bits = static_cast<int>(code_width * 7 + 1);  // code_width * 8 - code_width + 1
                    rebound();
                } else {
                    save();
                    if (const Status read = literal.read_group(); !read.ok) return Result<std::uint16_t>::failure(read.code);
                    load();
                }
            }
            const std::uint32_t bits = load_low<std::uint32_t>(group + (bit_offset >> 3));
            const auto code = static_cast<std::uint16_t>((bits >> (bit_offset & 7)) & code_mask);
            bit_offset += static_cast<int>(code_width);
            return Result<std::uint16_t>::success(code);
        };

        std::uint64_t recent = 0;  // see the loop's entry below
        // Entry: written < n, the stack is empty and the last string's entry
        // made; recent holds the 8 bytes in front of buffer + written
        // whenever written >= 8.
        load();
        unsigned pending = NO_CODE;  // a code steady read and left to the general loop
        recent = written >= 8 ? load_low<std::uint64_t>(buffer + written - 8) : 0;
        for (;;) {
            // One call of next_code, in a loop for the code after a CLEAR
            // (not tested for CLEAR again), so that it is inlined once.
            unsigned code = pending;
            pending = NO_CODE;
            for (bool after_clear = false;;) {
                if (code == NO_CODE) {
                    const Result<std::uint16_t> read = next_code();
                    if (!read.ok) return read.status();
                    code = read.value;
                }
                if (code != LZW_CLEAR || after_clear) break;
                code = NO_CODE;
                clear_flag = 1;
                next_free = LZW_CLEAR;
                bound = -1;
                after_clear = true;
            }
            in_code = code;
            const unsigned room = n - written;
            std::uint8_t* const out = buffer + written;
            // The string's description: the code's own, or for a code not yet
            // in the table (KwKwK) old_code's followed by first_char.
            LzwString string;
            if (code < next_free) {
                string = d.strings[code];
            } else if (old_code < next_free && d.strings[old_code].length() != 0) {
                string = extend(d.strings[old_code], static_cast<std::uint16_t>(old_code), first_char);
            }
            if (string.length() != 0 && string.length() <= room) {
                if (written >= 8) {
                    write_window(d, string, out, recent);
                } else {
                    write_exact(d, string, out);
                    if (written + string.length() >= 8) recent = load_low<std::uint64_t>(out + string.length() - 8);
                }
                first_char = string.first();
                written = static_cast<std::uint16_t>(written + string.length());
                if (next_free < LZW_TABLE_SIZE) {
                    add_entry(d, static_cast<std::uint16_t>(next_free), static_cast<std::uint16_t>(old_code), first_char);
                    ++next_free;
                }
                old_code = in_code;
                if (written == n) {
                    save();
                    return Status::success();
                }
                if (written >= 8 && clear_flag == 0 && next_free <= max_code && old_code < next_free &&
                    d.strings[old_code].length() != 0) {
                    SteadyRun run{group, bit_offset, group_bits, code_width, max_code, next_free, old_code, recent, first_char};
                    std::uint8_t* end_of_run = buffer + written;
                    pending = next_free < LZW_TABLE_SIZE ? run_steady_at<true>(d, in, run, end_of_run, buffer + n)
                                                         : run_steady_at<false>(d, in, run, end_of_run, buffer + n);
                    group = run.group;
                    bit_offset = run.bit_offset;
                    next_free = run.next_free;
                    old_code = in_code = run.old_code;
                    recent = run.recent;
                    first_char = run.first_char;
                    rebound();
                    written = static_cast<std::uint16_t>(end_of_run - buffer);
                    if (written == n) {
                        save();
                        return Status::success();
                    }
                }
                continue;
            }
            // A string that does not fit, or is not trusted: pushed by the
            // literal walk (with its loop check), then popped as far as room.
            save();
            if (const Status pushed = literal.push_string(static_cast<std::uint16_t>(code)); !pushed.ok) return pushed;
            const std::uint16_t k = std::min(stack.depth, static_cast<std::uint16_t>(room));
            pop_into(stack, out, k);
            if (stack.depth > 0) return Status::success();  // the entry waits for the rest
            literal.finish_string();
            written = static_cast<std::uint16_t>(written + k);
            if (written == n) return Status::success();
            load();
            if (written >= 8) recent = load_low<std::uint64_t>(buffer + written - 8);
        }
    }
};

}  // namespace

void LzwDecoder::start(ByteStack& stack) {
    for (std::uint16_t c = 0; c < 256; ++c) {
        suffix[c] = static_cast<std::uint8_t>(c);
        strings[c] = LzwString::make(std::uint64_t{c} << 56, 1, LZW_NO_LINK, c);
    }
    // 256 is below next_free (257) but not entered in this fork: distrusted.
    strings[LZW_CLEAR] = {};
    bit_offset = 0;
    group_bits = 0;
    code_width = LZW_MIN_WIDTH;
    clear_flag = 0;
    max_code = 511;
    next_free = LZW_FIRST_ENTRY;
    first_code = true;
    stack.clear_stack();
}

Status LzwDecoder::decode(ArchiveInput& in, ByteStack& stack, bool trace, std::uint8_t* buffer,
                          std::uint16_t n) {
    if (trace) return LzwRun<true>{*this, stack, in}.decode(buffer, n);
    return LzwFast{*this, stack, in}.decode(buffer, n);
}

Status LzwDecoder::decode_literal(ArchiveInput& in, ByteStack& stack, bool trace, std::uint8_t* buffer,
                                  std::uint16_t n) {
    if (trace) return LzwRun<true>{*this, stack, in}.decode(buffer, n);
    return LzwRun<false>{*this, stack, in}.decode(buffer, n);
}

}  // namespace quillow
