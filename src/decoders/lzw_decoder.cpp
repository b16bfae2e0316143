#include "decoders/lzw_decoder.h"

#include <algorithm>

#include "decoders/input_fast.h"
#include "runtime/dos_file.h"
#include "runtime/format.h"

namespace quillow {

namespace {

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
        std::uint16_t code = read.value;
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
            d.prefix[d.next_free] = d.old_code;
            d.suffix[d.next_free] = d.first_char;
            ++d.next_free;
        }
        d.old_code = d.in_code;
    }

    Status decode(std::uint8_t* buffer, std::uint16_t n) {
        std::uint16_t written = 0;
        if (d.first_code) {
            // The first code makes no entry and does not pass through the stack.
            const Result<std::uint16_t> read = get_code();
            if (!read.ok) return read.status();
            buffer[0] = static_cast<std::uint8_t>(read.value);
            d.first_char = buffer[0];
            d.old_code = read.value;
            d.first_code = false;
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

}  // namespace

void LzwDecoder::start(ByteStack& stack) {
    for (std::uint16_t c = 0; c < 256; ++c) suffix[c] = static_cast<std::uint8_t>(c);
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
    return LzwRun<false>{*this, stack, in}.decode(buffer, n);
}

}  // namespace quillow
