// The RLE90 fast path (copies up to the next escape, whole runs filled)
// against the literal decoder, over streams dense in escapes; what it shares
// with the other methods is in decoder_differential_test.cpp.
#include <gtest/gtest.h>

#include "decoders/decoder.h"
#include "support/differential.h"
#include "support/sample_data.h"
#include "support/seeded_random.h"

namespace quillow::test {
namespace {

void expect_alike(const Bytes& stored, std::size_t total, const std::string& what) {
    ASSERT_EQ(differential_in_every_pattern(METHOD_RLE90, stored, total), "") << what;
}

TEST(RleDifferential, StreamsDenseInEscapes) {
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        const Bytes stored = escape_dense(1 + seed * 97, seed);
        expect_alike(stored, 1 + seed * 311, "escape-dense stream " + std::to_string(seed));
    }
}

// Plain stretches of every length from 0 to 40 (below, at and past the
// fast path's 16- and 8-byte steps), each closed by an escape: a literal
// 90h, a run of no more bytes, or a run of 13 to 18 more bytes (around the
// short-run fill of 16), or of 254 more.
Bytes stretches_and_runs(std::uint32_t seed) {
    static constexpr std::uint8_t counts[] = {0, 1, 2, 14, 15, 16, 17, 18, 19, 255};
    SeededRandom random(seed);
    Bytes out;
    for (int i = 0; i < 600; ++i) {
        for (unsigned plain = random.below(41u); plain > 0; --plain) {
            const std::uint8_t b = random.byte();
            out.push_back(b == RLE_ESCAPE ? 0x91 : b);
        }
        out.push_back(RLE_ESCAPE);
        out.push_back(counts[random.below(sizeof counts)]);
    }
    return out;
}

// The stretches and runs in calls and archive reads of sizes around 16 and
// 32, so that the ends of the room and of the bytes delivered fall at every
// place in a step and in a run.
TEST(RleDifferential, StretchesAndRunsAroundTheStepSizes) {
    const struct {
        unsigned low, high;       // call sizes
        std::uint16_t read_size;  // every read of the archive shortened to this (0: whole blocks)
    } rows[] = {
        {15, 17, 0}, {31, 33, 0}, {512, 512, 15}, {512, 512, 16}, {512, 512, 17},
        {1, 40, 31}, {16, 16, 33}, {7, 9, 0}, {100, 300, 7},
    };
    for (std::uint32_t seed = 0; seed < 6; ++seed) {
        const Bytes stored = stretches_and_runs(seed);
        for (const auto& row : rows) {
            DecodeScript script;
            script.method = METHOD_RLE90;
            script.stored = stored;
            script.chunks = seeded_short_chunks(seed, 3 * stored.size(), row.low, row.high);
            if (row.read_size != 0)
                for (int nth = 1; nth <= 4000; ++nth) script.short_reads.emplace_back(nth, row.read_size);
            ASSERT_EQ(differential(script), "")
                << "seed " << seed << ", calls of " << row.low << " to " << row.high << ", reads of " << row.read_size;
        }
    }
}

}  // namespace
}  // namespace quillow::test
