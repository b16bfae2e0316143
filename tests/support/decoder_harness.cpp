/*
 * Drives a decoder over bytes in an in-memory file and collects what it delivers. The constructor
 * leaves the file at the first stored byte; start must come before any decode, as it sets up the
 * state and the method that every decode call uses. out grows only by successful calls, and the
 * loops here measure their progress by its size.
 */
#include "support/decoder_harness.h"

#include <algorithm>
#include <sstream>

#include "runtime/dos_file.h"
#include "support/seeded_random.h"

namespace quillow::test {

namespace {
constexpr const char* ARCHIVE_NAME = "ARCHIVE.SIT";
}

DecoderHarness::DecoderHarness(const Bytes& stored, const Bytes& before) : state(std::make_unique<DecoderState>()) {
    Bytes file = before;
    file.insert(file.end(), stored.begin(), stored.end());
    os.add_file(ARCHIVE_NAME, file);
    const auto path = reinterpret_cast<const std::uint8_t*>("C:\\ARCHIVE.SIT");
    archive = dos_open_read(os, path).value;
    (void)dos_seek(os, archive, static_cast<std::uint32_t>(before.size()));
}

Status DecoderHarness::start(std::uint8_t fork_method, bool trace) {
    method = fork_method;
    return start_decoder(*state, os, archive, method, trace);
}

Status DecoderHarness::decode(std::uint16_t n) {
    // The decoder writes to a separate buffer, so a failed call leaves out untouched.
    Bytes chunk(n, 0);
    const Status status = decode_bytes(*state, method, chunk.data(), n);
    if (status.ok) out.insert(out.end(), chunk.begin(), chunk.end());
    return status;
}

// next_size must not return 0: out would not grow and the loop would not end.
Status DecoderHarness::decode_all(std::size_t total, const std::function<std::uint16_t(std::size_t)>& next_size) {
    while (out.size() < total) {
        const Status status = decode(next_size(total - out.size()));
        if (!status.ok) return status;
    }
    return Status::success();
}

LzwRunStats decode_lzw_watching_table(DecoderHarness& h, std::size_t total) {
    LzwRunStats stats;
    bool full = false;
    while (h.out.size() < total) {
        stats.status = h.decode(static_cast<std::uint16_t>(std::min<std::size_t>(512, total - h.out.size())));
        if (!stats.status.ok) break;
        // Looked at between calls only, so a full table counts when it is still full at the end of
        // a call and a later call leaves it smaller.
        const std::uint16_t next_free = h.state->lzw.next_free;
        if (next_free == LZW_TABLE_SIZE) full = true;
        if (full && next_free < LZW_TABLE_SIZE) {
            ++stats.clears_after_full;
            full = false;
        }
    }
    return stats;
}

// Tokens are separated by white space; one that is not a hexadecimal number makes std::stoul
// throw.
Bytes from_hex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) bytes.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
    return bytes;
}

std::function<std::uint16_t(std::size_t)> chunks_of(std::uint16_t size) {
    return [size](std::size_t left) { return static_cast<std::uint16_t>(std::min<std::size_t>(size, left)); };
}

std::function<std::uint16_t(std::size_t)> random_chunks(std::uint32_t seed) {
    // Shared, because std::function copies its target: all copies go on drawing from one sequence.
    auto random = std::make_shared<SeededRandom>(seed);
    return [random](std::size_t left) {
        // 1..512 from the top 9 bits.
        const auto size = static_cast<std::uint16_t>(1 + (random->next() >> 23));
        return static_cast<std::uint16_t>(std::min<std::size_t>(size, left));
    };
}

}  // namespace quillow::test
