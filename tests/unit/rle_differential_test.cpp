// The RLE90 fast path (copies up to the next escape, whole runs filled)
// against the literal decoder, over streams dense in escapes; what it shares
// with the other methods is in decoder_differential_test.cpp.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "decoders/decoder.h"
#include "support/differential.h"
#include "support/sample_data.h"
#include "support/seeded_random.h"

namespace quillow::test {
namespace {

// Every form of the scan this build and processor have, each serving the
// ends of itself and of the wider ones.
std::vector<RleScan> scans() {
    std::vector<RleScan> found;
    for (RleScan scan : {RleScan::avx512, RleScan::avx2, RleScan::sse2, RleScan::words, RleScan::bytes})
        if (rle_scan_available(scan)) found.push_back(scan);
    return found;
}

std::string scan_name(RleScan scan) {
    static const char* const names[] = {"best", "avx512", "avx2", "sse2", "words", "bytes"};
    return names[static_cast<int>(scan)];
}

// The stored bytes expanded by that form of the scan in those calls.
DecodeScript rle_script(RleScan scan, const Bytes& stored, std::vector<std::uint16_t> chunks) {
    DecodeScript script;
    script.method = METHOD_RLE90;
    script.rle_scan = scan;
    script.stored = stored;
    script.chunks = std::move(chunks);
    return script;
}

// Units of `plain` letters (none a 90h), each followed by `escapes` escapes
// of that count byte.
void append_units(Bytes& stored, int units, unsigned plain, unsigned escapes, std::uint8_t count) {
    for (int unit = 0; unit < units; ++unit) {
        for (unsigned i = 0; i < plain; ++i) stored.push_back(static_cast<std::uint8_t>('a' + (unit + i) % 26));
        for (unsigned i = 0; i < escapes; ++i) {
            stored.push_back(RLE_ESCAPE);
            stored.push_back(count);
        }
    }
}

TEST(RleDifferential, StreamsDenseInEscapes) {
    for (RleScan scan : scans())
        for (std::uint32_t seed = 0; seed < 60; ++seed) {
            const Bytes stored = escape_dense(1 + seed * 97, seed);
            ASSERT_EQ(differential_in_every_pattern(METHOD_RLE90, stored, 1 + seed * 311, scan), "")
                << scan_name(scan) << ", escape-dense stream " << seed;
        }
}

// Plain stretches of every length from 0 to 72 (below, at and past the
// fast path's 32-, 16- and 8-byte steps and twice them), each closed by an
// escape: a literal 90h, a run of no more bytes, a run of 13 to 18 more
// bytes (around the fill of 16), of 31 to 34 more (around the fill of 32),
// or of 254 more; escapes follow each other too (stretches of 0).
Bytes stretches_and_runs(std::uint32_t seed) {
    static constexpr std::uint8_t counts[] = {0, 1, 2, 14, 15, 16, 17, 18, 19, 32, 33, 34, 35, 255};
    SeededRandom random(seed);
    Bytes out;
    for (int i = 0; i < 600; ++i) {
        for (unsigned plain = random.below(73u); plain > 0; --plain) {
            const std::uint8_t b = random.byte();
            out.push_back(b == RLE_ESCAPE ? 0x91 : b);
        }
        out.push_back(RLE_ESCAPE);
        out.push_back(counts[random.below(sizeof counts)]);
    }
    return out;
}

// A block whose escape is its last byte has its fill stored furthest out:
// units of 7, 15, 31 or 63 plain bytes and an escape, so that every block
// begins after an escape and ends with the next, in calls of every size up
// to past twice the block (and the 64-byte form's far steps, 127), so that
// such a step begins at every distance from a call's end. Units of 61 and
// two escapes put the second at the block's last byte right after the
// first's count byte: its copy loads furthest out.
TEST(RleDifferential, EscapesAtTheLastByteOfEveryBlock) {
    const struct {
        unsigned plain, escapes, longest_call;
    } rows[] = {{7, 1, 100}, {15, 1, 100}, {31, 1, 100}, {63, 1, 300}, {61, 2, 512}};
    for (RleScan scan : scans())
        for (const auto [plain, escapes, longest_call] : rows)
            for (std::uint8_t count : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{17}, std::uint8_t{33}, std::uint8_t{65}}) {
                Bytes stored;
                append_units(stored, 300, plain, escapes, count);
                const DecodeScript script =
                    rle_script(scan, stored, seeded_short_chunks(plain + count, 2 * stored.size(), 1, longest_call));
                ASSERT_EQ(differential(script), "")
                    << scan_name(scan) << ", " << plain << " plain bytes and " << escapes << " escapes of count " << int{count};
            }
}

// A block whose escape is its last byte, followed by none, has the 64-byte
// form's second far step copy from past the escape's count byte, the load
// that reaches furthest into the bytes delivered: units of 63 plain bytes
// and an escape after a lead of every length up to a unit, in long calls,
// so that such a block begins at every distance from a read's end.
TEST(RleDifferential, LastByteEscapesAtEveryDistanceFromTheReadsEnd) {
    for (RleScan scan : scans())
        for (unsigned lead = 0; lead <= 65; ++lead)
            for (std::uint8_t count : {std::uint8_t{0}, std::uint8_t{5}}) {
                Bytes stored(lead, 'z');
                append_units(stored, 16, 63, 1, count);
                const DecodeScript script = rle_script(scan, stored, seeded_short_chunks(lead, 3 * stored.size(), 200, 512));
                ASSERT_EQ(differential(script), "") << scan_name(scan) << ", a lead of " << lead << ", count " << int{count};
            }
}

// The stretches and runs in calls and archive reads of sizes around 16, 32,
// 64 and 127 (the 64-byte form's far steps), so that the ends of the room
// and of the bytes delivered fall at every place in a step and in a run,
// for every form of the scan.
TEST(RleDifferential, StretchesAndRunsAroundTheStepSizes) {
    const struct {
        unsigned low, high;       // call sizes
        std::uint16_t read_size;  // every read of the archive shortened to this (0: whole blocks)
    } rows[] = {
        {15, 17, 0}, {31, 33, 0}, {63, 66, 0}, {512, 512, 15}, {512, 512, 16}, {512, 512, 17},
        {512, 512, 33}, {512, 512, 34}, {512, 512, 63}, {512, 512, 65},
        {1, 40, 31}, {16, 16, 33}, {7, 9, 0}, {100, 300, 7},
        {126, 129, 0}, {512, 512, 126}, {512, 512, 127}, {512, 512, 128},
    };
    for (RleScan scan : scans())
        for (std::uint32_t seed = 0; seed < 4; ++seed) {
            const Bytes stored = stretches_and_runs(seed);
            for (const auto& row : rows) {
                DecodeScript script = rle_script(scan, stored, seeded_short_chunks(seed, 3 * stored.size(), row.low, row.high));
                if (row.read_size != 0)
                    for (int nth = 1; nth <= 4000; ++nth) script.short_reads.emplace_back(nth, row.read_size);
                ASSERT_EQ(differential(script), "") << scan_name(scan) << ", seed " << seed << ", calls of " << row.low
                                                    << " to " << row.high << ", reads of " << row.read_size;
            }
        }
}

}  // namespace
}  // namespace quillow::test
