// One decoder over arbitrary stored bytes, driven as fork extraction drives
// it. Input: bytes 0-2 the expanded length (little-endian, reduced to at
// most MAX_EXPANDED), byte 3 the seed of the chunk sizes (1 to 512), byte 4
// options (bits 6-7: 3 forks up to MAX_EXPANDED, 256 bytes for each stored
// byte; 2 up to MAX_MEDIUM; else up to MAX_SHORT; bit 3: the read of the
// archive numbered by byte 5 fails; bits 0-2 all zero: the trace is on, for
// the method that has one), then the stored fork. Properties:
// - no byte is written past the n asked of a call (a canary follows it);
// - the bytes and the outcome do not depend on the chunk sizes: a second
//   run in chunks of 512, with the same failing read and without trace,
//   agrees up to the first failure (the bytes before a failed call are a
//   prefix of its bytes);
// - the trace changes no decoded byte;
// - every call ends (libFuzzer's timeout catches a hang).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoders/decoder.h"
#include "fuzz_support.h"
#include "support/decoder_harness.h"

namespace quillow::fuzz {

inline constexpr std::size_t MAX_EXPANDED = 1 << 20;
inline constexpr std::size_t MAX_MEDIUM = 1 << 16;
inline constexpr std::size_t MAX_SHORT = 1 << 12;
inline constexpr std::size_t MAX_TRACED = 1 << 12;  // a traced byte costs two lines or more
inline constexpr std::size_t CANARY = 32;  // bytes after the chunk that must stay untouched
inline constexpr std::uint8_t CANARY_BYTE = 0xA5;

struct DecodeRun {
    test::Bytes out;
    Status status;  // of the first failed call, or success
};

// xorshift32: chunk sizes from a seed, the same on every host.
inline std::uint32_t next_random(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

inline DecodeRun decode_in_chunks(std::uint8_t method, const test::Bytes& stored, std::size_t total,
                                  std::uint32_t seed, bool trace, int failing_read) {
    test::DecoderHarness h(stored);
    h.os.keep_stream_bytes = 0;  // the trace is counted, not kept
    if (failing_read > 0) h.os.fail_file_read(failing_read, 5);
    DecodeRun run;
    run.status = h.start(method, trace);
    if (!run.status.ok) return run;
    std::array<std::uint8_t, 512 + CANARY> buffer;
    std::array<std::uint8_t, 512 + CANARY> canary;
    canary.fill(CANARY_BYTE);
    std::uint32_t x = seed | 1;  // xorshift needs a non-zero state
    while (run.out.size() < total) {
        const std::size_t left = total - run.out.size();
        const std::size_t wanted = seed == 0 ? 512 : 1 + next_random(x) % 512;
        const auto n = static_cast<std::uint16_t>(wanted < left ? wanted : left);
        buffer.fill(CANARY_BYTE);
        run.status = decode_bytes(*h.state, method, buffer.data(), n);
        FUZZ_CHECK(std::memcmp(buffer.data() + n, canary.data(), buffer.size() - n) == 0);
        if (!run.status.ok) break;
        run.out.insert(run.out.end(), buffer.begin(), buffer.begin() + n);
    }
    return run;
}

inline void fuzz_decoder(std::uint8_t method, bool has_trace, const std::uint8_t* data, std::size_t size) {
    if (size < 6) return;
    const std::size_t requested = data[0] | (std::size_t{data[1]} << 8) | (std::size_t{data[2]} << 16);
    const std::uint32_t seed = data[3];
    const std::uint8_t options = data[4];
    const bool trace = has_trace && (options & 0x07) == 0;
    const int failing_read = (options & 0x08) ? 1 + data[5] % 16 : 0;
    const test::Bytes stored(data + 6, data + size);
    // Long forks cost time (past the end of the stored bytes every byte is
    // a read of its own), so most runs stay short, and a long one needs
    // stored bytes to go with its length.
    std::size_t limit = MAX_SHORT;
    if ((options & 0xC0) == 0xC0) limit = std::min(MAX_EXPANDED, MAX_SHORT + 256 * stored.size());
    if ((options & 0xC0) == 0x80) limit = MAX_MEDIUM;
    if (trace) limit = std::min(limit, MAX_TRACED);
    const std::size_t total = requested % (limit + 1);

    // The reads of the archive come in the same order whatever the chunk
    // sizes, so the same read fails in both runs.
    const DecodeRun chunked = decode_in_chunks(method, stored, total, seed + 1, trace, failing_read);
    const DecodeRun reference = decode_in_chunks(method, stored, total, 0, false, failing_read);
    FUZZ_CHECK(chunked.out.size() <= total && reference.out.size() <= total);
    // Same outcome; when both fail, in calls of different sizes, the bytes
    // before each failed call agree as far as both go.
    FUZZ_CHECK(chunked.status.ok == reference.status.ok);
    if (chunked.status.ok) {
        FUZZ_CHECK(chunked.out == reference.out);
    } else {
        FUZZ_CHECK(chunked.status.code == reference.status.code);
    }
    const std::size_t common = std::min(chunked.out.size(), reference.out.size());
    FUZZ_CHECK(std::equal(chunked.out.begin(), chunked.out.begin() + static_cast<std::ptrdiff_t>(common),
                          reference.out.begin()));
}

}  // namespace quillow::fuzz
