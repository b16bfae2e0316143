#include "decoders/lzw_literal.h"

#include <algorithm>

#include "decoders/lzw_table.h"
#include "runtime/dos_file.h"
#include "runtime/format.h"
#include "runtime/program_codes.h"

namespace quillow {

// One trace line is one write to standard output; a failed or short write
// is ignored.
template <bool Trace>
void LzwLiteral<Trace>::trace_write(const std::uint8_t* text, std::uint16_t count) {
    (void)dos_write(*in.os, STDOUT_HANDLE, text, count);
}

template <bool Trace>
void LzwLiteral<Trace>::trace_text(const char* text, std::uint16_t count) {
    trace_write(reinterpret_cast<const std::uint8_t*>(text), count);
}

// "xx pushed" / "xx popped", CR LF: 11 bytes.
template <bool Trace>
void LzwLiteral<Trace>::trace_byte(std::uint8_t b, const char* verb) {
    std::uint8_t line[11] = {0, 0, ' ', 0, 0, 0, 0, 0, 0, '\r', '\n'};
    format_hex(b, line, 2);
    std::copy(verb, verb + 6, line + 3);
    trace_write(line, sizeof line);
}

template <bool Trace>
void LzwLiteral<Trace>::push(std::uint8_t b) {
    if (stack.push_byte(b) && Trace) trace_byte(b, "pushed");
}

template <bool Trace>
bool LzwLiteral<Trace>::pop(std::uint8_t& b) {
    if (!stack.pop_byte(b)) return false;
    if constexpr (Trace) trace_byte(b, "popped");
    return true;
}

// Only a failure on the first byte fails the group (with CODE_LZW_NO_GROUP,
// not the read's code); a later failure cuts the group short. At the end of
// the file read_byte keeps handing out its repeated byte, so a short last
// group is filled out with it.
template <bool Trace>
Status LzwLiteral<Trace>::read_group() {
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

// The next code of the current width; a new group first when the current
// one is used up, the width changes, or a CLEAR was read (mode after_clear
// ends here, before the group is read).
template <bool Trace>
Result<std::uint16_t> LzwLiteral<Trace>::get_code() {
    const bool after_clear = d.mode == LzwMode::after_clear;
    if (after_clear || d.bit_offset >= d.group_bits || d.next_free > d.max_code) {
        const LzwWidth width = next_width(d.code_width, d.max_code, d.next_free, after_clear);
        d.code_width = static_cast<std::uint16_t>(width.code_width);
        d.max_code = static_cast<std::uint16_t>(width.max_code);
        if (after_clear) d.mode = LzwMode::code;
        const Status group = read_group();
        if (!group.ok) return Result<std::uint16_t>::failure(group.code);
    }
    // The code's bits lie in bytes first..last of the group, last =
    // (bit_offset + code_width - 1) / 8 <= code_width - 1 (a code never
    // passes the end of a group of code_width bytes), and since a code has
    // at least 9 bits, last > first: byte first + 1 is always read, first + 2
    // only when the code reaches into it.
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

template <bool Trace>
Status LzwLiteral<Trace>::push_string(std::uint16_t code) {
    d.in_code = code;
    d.mode = LzwMode::string;
    if (code >= d.next_free) {  // KwKwK, and every other code not yet in the table
        push(d.first_char);
        code = d.old_code;
        if constexpr (Trace) trace_text("KwKwK condition encountered\r\n", 29);
    }
    // In a damaged stream the prefix links can loop without reaching a byte.
    // An acyclic walk visits each code 256..16383 at most once, so a walk
    // that would take step 16129 is in a loop: the decode fails with
    // CODE_LZW_LOOP and the fork is abandoned (the bytes pushed so far stay
    // on the stack, unwritten).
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
template <bool Trace>
void LzwLiteral<Trace>::finish_string() {
    if (d.next_free < LZW_TABLE_SIZE) {
        add_entry(d, d.next_free, d.old_code, d.first_char);
        ++d.next_free;
    }
    d.old_code = d.in_code;
    d.mode = LzwMode::code;
}

template <bool Trace>
std::uint16_t LzwLiteral<Trace>::write_string(std::uint8_t* out, std::uint16_t room) {
    std::uint16_t written = 0;
    if constexpr (Trace) {
        // Each byte is popped (a line each); the byte popped beyond room
        // goes back (a "pushed" line).
        std::uint8_t b = 0;
        (void)pop(b);  // never empty in mode string
        for (;;) {
            out[written++] = b;
            if (!pop(b)) break;
            if (written == room) {
                push(b);
                return written;
            }
        }
    } else {
        // Without trace lines pops and pushes are unseen: copy the top of
        // the stack in one loop, leaving any rest in place (the same state
        // as popping it and pushing it back).
        written = std::min(stack.depth, room);
        const std::uint8_t* top = stack.bytes.data() + stack.depth;
        for (std::uint16_t i = 0; i < written; ++i) out[i] = *--top;
        stack.depth = static_cast<std::uint16_t>(stack.depth - written);
        if (stack.depth > 0) return written;
    }
    finish_string();
    return written;
}

// The first code of a fork makes no entry and does not pass through the
// stack: its low byte is written directly.
template <bool Trace>
Status LzwLiteral<Trace>::write_first_code(std::uint8_t* buffer) {
    const Result<std::uint16_t> read = get_code();
    if (!read.ok) return read.status();
    buffer[0] = static_cast<std::uint8_t>(read.value);
    d.first_char = buffer[0];
    d.old_code = read.value;
    d.mode = LzwMode::code;
    return Status::success();
}

template <bool Trace>
Status LzwLiteral<Trace>::decode(std::uint8_t* buffer, std::uint16_t n) {
    // Entry: written < n; each mode's step below either returns or leaves
    // the next mode in d.mode.
    std::uint16_t written = 0;
    for (;;) {
        switch (d.mode) {
            case LzwMode::first_code: {
                if (const Status first = write_first_code(buffer); !first.ok) return first;
                written = 1;
                if (written == n) return Status::success();  // the next code waits for the next call
                break;
            }
            case LzwMode::code:
            case LzwMode::after_clear: {
                const bool after_clear = d.mode == LzwMode::after_clear;
                const Result<std::uint16_t> read = get_code();
                if (!read.ok) return read.status();
                if (read.value == LZW_CLEAR && !after_clear) {  // the code after a CLEAR is not tested again
                    d.next_free = LZW_CLEAR;
                    d.mode = LzwMode::after_clear;
                    if constexpr (Trace) trace_text("CLEAR code encountered\r\n", 24);
                    break;
                }
                if (const Status pushed = push_string(read.value); !pushed.ok) return pushed;
                break;
            }
            case LzwMode::string: {
                written = static_cast<std::uint16_t>(written + write_string(buffer + written,
                                                                            static_cast<std::uint16_t>(n - written)));
                if (d.mode == LzwMode::string || written == n) return Status::success();
                break;
            }
        }
    }
}

template struct LzwLiteral<false>;
template struct LzwLiteral<true>;

void LzwDecoder::start(ByteStack& stack) {
    for (std::uint16_t c = 0; c < 256; ++c) {
        suffix[c] = static_cast<std::uint8_t>(c);
        strings[c] = LzwString::make(c, 1, LZW_NO_LINK, c);
    }
    // 256 is below next_free (257) but not entered in this fork: distrusted.
    strings[LZW_CLEAR] = {};
    bit_offset = 0;
    group_bits = 0;
    code_width = LZW_MIN_WIDTH;
    max_code = 511;
    next_free = LZW_FIRST_ENTRY;
    mode = LzwMode::first_code;
    stack.clear_stack();
}

Status LzwDecoder::decode_literal(ArchiveInput& in, ByteStack& stack, bool trace, std::uint8_t* buffer,
                                  std::uint16_t n) {
    if (trace) return LzwLiteral<true>{*this, stack, in}.decode(buffer, n);
    return LzwLiteral<false>{*this, stack, in}.decode(buffer, n);
}

}  // namespace quillow
