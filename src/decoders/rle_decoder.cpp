#include "decoders/rle_decoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "decoders/input_fast.h"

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

// Copies the bytes of from[0, span) that come before the first escape into
// to and says how many. Eight bytes a step: a step without an escape is one
// copy of eight, and the first escape of a step is found from the word (a
// byte of word ^ 9090..h is zero there; the lowest flag marks the first).
// Only the bytes before the escape are written.
std::size_t copy_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t span) {
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        for (; k + 8 <= span; k += 8) {
            std::uint64_t word;
            std::memcpy(&word, from + k, sizeof word);
            const std::uint64_t x = word ^ (ones * RLE_ESCAPE);
            const std::uint64_t flags = (x - ones) & ~x & (ones << 7);
            if (flags != 0) {
                const auto at = static_cast<std::size_t>(std::countr_zero(flags) / 8);
                for (std::size_t j = 0; j < at; ++j) to[k + j] = from[k + j];
                return k + at;
            }
            std::memcpy(to + k, &word, sizeof word);
        }
    }
    for (; k < span && from[k] != RLE_ESCAPE; ++k) to[k] = from[k];
    return k;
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

// The fast path: the bytes up to the next escape that lie in the input
// buffer are copied by copy_plain, an escape whose count byte
// lies there too is taken from the buffer, and runs are one fill. Whatever
// needs a refill (the buffer used up, a count byte in the next block) takes
// a literal step, which refills as read_byte would: the bytes taken, the
// reads and the record stay those of the literal decoder.
Status RleDecoder::decode(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n) {
    std::uint16_t written = 0;
    pending_run(*this, buffer, n, written);
    // Entry: repeat_pending is 0 whenever written < n.
    while (written < n) {
        const int delivered = static_cast<int>(in.input_count) - static_cast<int>(in.input_index);
        if (delivered <= 0) {
            if (const Status step = literal_step(*this, in, buffer, n, written); !step.ok) return step;
            continue;
        }
        const std::uint8_t* const from = in.input_buffer.data() + in.input_index;
        const auto span = static_cast<std::size_t>(std::min(delivered, n - written));
        const auto plain = static_cast<std::uint16_t>(copy_plain(from, buffer + written, span));
        if (plain > 0) {
            last_byte = from[plain - 1];
            in.input_index = static_cast<std::uint16_t>(in.input_index + plain);
            written = static_cast<std::uint16_t>(written + plain);
        }
        if (plain == span) continue;  // no escape within the span
        // Entry: written < n (the escape lies within the room) and it is
        // the byte at input_index.
        if (in.input_index + 1 < in.input_count) {
            const std::uint8_t count = in.input_buffer[in.input_index + 1u];
            in.input_index = static_cast<std::uint16_t>(in.input_index + 2);
            escaped(*this, count, buffer, n, written);
        } else if (const Status step = literal_step(*this, in, buffer, n, written); !step.ok) {
            return step;
        }
    }
    return Status::success();
}

}  // namespace quillow
