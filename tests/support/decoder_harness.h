// Runs the decoders over stored bytes held in a MemoryPlatform file, the way
// fork extraction drives them: start_decoder once, then decode_bytes chunk by
// chunk. For unit tests, fuzz targets and benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "decoders/decoder.h"
#include "support/encoders.h"
#include "support/memory_platform.h"

namespace quillow::test {

class DecoderHarness {
public:
    // The archive file holds `before`, then `stored`; the decoder starts at
    // the first byte of `stored`.
    explicit DecoderHarness(const Bytes& stored, const Bytes& before = {});

    Status start(std::uint8_t method, bool trace = false);
    // One decode_bytes call of n bytes; on success the bytes are appended to out.
    Status decode(std::uint16_t n);
    // decode_bytes calls until total bytes are out, the size of each call
    // chosen by next_size (given the bytes still wanted, it returns 1..512,
    // at most that many); stops at the first failure.
    Status decode_all(std::size_t total, const std::function<std::uint16_t(std::size_t)>& next_size);

    MemoryPlatform os;
    std::unique_ptr<DecoderState> state;  // about 330 KB: kept off the test's stack
    Handle archive = -1;
    std::uint8_t method = 0;  // of the last start
    Bytes out;  // every byte the decode calls delivered
};

// An LZW decode in chunks of 512, counting how often the table was full and
// then emptied by CLEAR.
struct LzwRunStats {
    Status status;
    int clears_after_full = 0;
};
LzwRunStats decode_lzw_watching_table(DecoderHarness& h, std::size_t total);

// "41 90 04" -> the bytes 41 90 04.
Bytes from_hex(const std::string& text);

// Chunk-size choosers for decode_all.
std::function<std::uint16_t(std::size_t)> chunks_of(std::uint16_t size);
std::function<std::uint16_t(std::size_t)> random_chunks(std::uint32_t seed);

}  // namespace quillow::test
