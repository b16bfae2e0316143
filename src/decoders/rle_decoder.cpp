#include "decoders/rle_decoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "decoders/input_fast.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillow {

void RleDecoder::start() {
    repeat_pending = 0;
    last_byte = 0;
}

namespace {

// The rest of a run cut off by the previous call comes first.
void pending_run(RleDecoder& d, std::uint8_t* buffer, std::uint16_t n, std::uint16_t& written) {
    if (d.repeat_pending > 0) {
        const std::uint16_t k = std::min(d.repeat_pending, n);
        std::fill_n(buffer, k, d.last_byte);
        d.repeat_pending = static_cast<std::uint16_t>(d.repeat_pending - k);
        written = k;
    }
}

// A count byte read after an escape: a literal 0x90, or a run of count
// bytes whose first byte is already out, written as far as there is room.
void escaped(RleDecoder& d, std::uint8_t count, std::uint8_t* buffer, std::uint16_t n, std::uint16_t& written) {
    if (count == 0) {
        buffer[written++] = RLE_ESCAPE;
        d.last_byte = RLE_ESCAPE;
        return;
    }
    d.repeat_pending = static_cast<std::uint16_t>(count - 1);
    const std::uint16_t k = std::min(d.repeat_pending, static_cast<std::uint16_t>(n - written));
    std::fill_n(buffer + written, k, d.last_byte);
    d.repeat_pending = static_cast<std::uint16_t>(d.repeat_pending - k);
    written = static_cast<std::uint16_t>(written + k);
}

// One step of the literal decoder: a byte, or an escape with its count.
// Entry: written < n and repeat_pending is 0.
Status literal_step(RleDecoder& d, ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n, std::uint16_t& written) {
    const Result<std::uint8_t> b = next_input_byte(in);
    if (!b.ok) return b.status();
    if (b.value != RLE_ESCAPE) {
        buffer[written++] = b.value;
        d.last_byte = b.value;
        return Status::success();
    }
    const Result<std::uint8_t> count = next_input_byte(in);
    if (!count.ok) return count.status();
    escaped(d, count.value, buffer, n, written);
    return Status::success();
}

}  // namespace

Status RleDecoder::decode_literal(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n) {
    std::uint16_t written = 0;
    pending_run(*this, buffer, n, written);
    // Entry: repeat_pending is 0 whenever written < n.
    while (written < n) {
        if (const Status step = literal_step(*this, in, buffer, n, written); !step.ok) return step;
    }
    return Status::success();
}

// The fast path works on pointers into the input buffer and the output:
// plain bytes sixteen at a time where SSE2 is there (a compare finds the
// escapes), else and near the ends eight at a time (a byte of word ^ 9090..h
// is zero at an escape; the lowest flag marks the first), an escape whose
// count byte lies in the buffer taken from it, a run one fill (two stores
// for a short one). Whatever needs a refill (the
// buffer used up, a count byte in the next block) takes a literal step,
// which refills as read_byte would: the bytes taken, the reads and the
// record stay those of the literal decoder.
//
// Bytes past those decoded so far may be written within the call's n bytes
// (a whole step is stored before its escape is seen, a short run's fill is
// sixteen bytes); later steps write
// over them, and a failed call's bytes past the failure count for nothing.
// last_byte is the last byte written whenever a call has written one (a
// run repeats it, a literal sets it), so it is taken from the output.
Status RleDecoder::decode(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n) {
    constexpr bool WORDS = std::endian::native == std::endian::little;  // else a byte at a time
    std::uint16_t written = 0;
    pending_run(*this, buffer, n, written);
    std::uint8_t* out = buffer + written;
    std::uint8_t* const out_end = buffer + n;
    // Entry: repeat_pending is 0 whenever out < out_end.
    while (out < out_end) {
        const std::uint8_t* from = in.input_buffer.data() + in.input_index;
        const std::uint8_t* const from_end = in.input_buffer.data() + in.input_count;
        while (out < out_end) {
#if defined(__SSE2__)
            if (std::min(from_end - from, out_end - out) >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
                const auto flags = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(RLE_ESCAPE)))));
                if (flags == 0) {
                    from += 16;
                    out += 16;
                    continue;
                }
                const auto at = static_cast<std::size_t>(std::countr_zero(flags));  // bit i: byte i
                from += at;
                out += at;
            } else
#endif
            if (WORDS && std::min(from_end - from, out_end - out) >= 8) {
                constexpr std::uint64_t ones = 0x0101010101010101u;
                std::uint64_t word;
                std::memcpy(&word, from, sizeof word);
                std::memcpy(out, &word, sizeof word);
                const std::uint64_t x = word ^ (ones * RLE_ESCAPE);
                const std::uint64_t flags = (x - ones) & ~x & (ones << 7);
                if (flags == 0) {
                    from += 8;
                    out += 8;
                    continue;
                }
                // The lowest flag is exact (a borrow runs only upward, past
                // it), and on a little-endian host it is the first escape.
                const auto at = static_cast<std::size_t>(std::countr_zero(flags) / 8);
                from += at;
                out += at;
            } else {
                while (out < out_end && from < from_end && *from != RLE_ESCAPE) *out++ = *from++;
                if (out == out_end || from == from_end) break;
            }
            // Entry: out < out_end and *from is an escape.
            if (from_end - from < 2) break;  // its count byte is in the next block
            const std::uint8_t count = from[1];
            from += 2;
            if (count == 0) {
                *out++ = RLE_ESCAPE;
                continue;
            }
            const std::uint8_t repeated = out != buffer ? out[-1] : last_byte;
            const auto room = static_cast<std::size_t>(out_end - out);
            const std::size_t run = count - 1u;
            if (run <= 16 && room >= 16) {
                // Most runs are short: two stores of the byte, the rest
                // written over later.
                const std::uint64_t fill = 0x0101010101010101u * repeated;
                std::memcpy(out, &fill, sizeof fill);
                std::memcpy(out + 8, &fill, sizeof fill);
                out += run;
                continue;
            }
            const std::size_t k = run < room ? run : room;
            std::memset(out, repeated, k);
            out += k;
            repeat_pending = static_cast<std::uint16_t>(run - k);
        }
        in.input_index = static_cast<std::uint16_t>(from - in.input_buffer.data());
        if (out == out_end) break;
        // A refill, or an escape whose count byte lies past the buffer.
        if (out != buffer) last_byte = out[-1];
        written = static_cast<std::uint16_t>(out - buffer);
        const Status step = literal_step(*this, in, buffer, n, written);
        out = buffer + written;
        if (!step.ok) return step;
    }
    if (out != buffer) last_byte = out[-1];
    return Status::success();
}

}  // namespace quillow
