// The literal LZW decoder: every code read from its group, every string
// pushed byte by byte down its prefix links and popped into the buffer, as
// the mode says (see LzwMode). It is the reference the fast path is held to
// and the only path that writes the trace; the fast path takes its steps
// for what it does not do itself (a group read byte by byte, a string
// pushed, the first code), so both leave the same record.
#pragma once

#include <cstdint>

#include "decoders/archive_input.h"
#include "decoders/lzw_decoder.h"
#include "platform/result.h"

namespace quillow {

// One decode call's view of the record. Trace is a template argument so that
// the trace test is made once per call, not per byte; with Trace false no
// line is ever built or written.
template <bool Trace>
struct LzwLiteral {
    LzwDecoder& d;
    ByteStack& stack;
    ArchiveInput& in;

    // Writes exactly the next n (1 to 512) bytes (see LzwDecoder::decode).
    Status decode(std::uint8_t* buffer, std::uint16_t n);

    // Mode first_code: reads the fork's first code and writes its low byte
    // to buffer[0], without the stack and without an entry; mode code.
    Status write_first_code(std::uint8_t* buffer);
    // Pushes the string of code (read, a CLEAR handled), first byte on top;
    // mode string. Fails with CODE_LZW_LOOP when the prefix links loop.
    Status push_string(std::uint16_t code);
    // Mode string: pops what fits of the current string into out (room
    // bytes at most, room >= 1) and, when the stack runs empty, finishes the
    // string (makes its entry; mode code). Returns the bytes written.
    std::uint16_t write_string(std::uint8_t* out, std::uint16_t room);
    // Reads code_width bytes into code_group and begins it (bit_offset 0).
    Status read_group();

private:
    Result<std::uint16_t> get_code();
    void finish_string();
    void push(std::uint8_t b);
    bool pop(std::uint8_t& b);
    void trace_write(const std::uint8_t* text, std::uint16_t count);
    void trace_text(const char* text, std::uint16_t count);
    void trace_byte(std::uint8_t b, const char* verb);
};

extern template struct LzwLiteral<false>;
extern template struct LzwLiteral<true>;

}  // namespace quillow
