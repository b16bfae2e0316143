// The RLE90 fast path (copies up to the next escape, whole runs filled)
// against the literal decoder: the same bytes in every call, the same
// failures, the same archive reads in the same order, the same record
// after every call, in every chunk pattern.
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

// Bytes drawn from a few values, 0x90 among them: escapes with every kind of
// count byte, back to back, and at every place in a block.
Bytes escape_dense(std::size_t size, std::uint32_t seed) {
    static constexpr std::uint8_t values[] = {0x90, 0x90, 0x00, 0x01, 0x02, 0xFF, 0x41, 0x90};
    SeededRandom random(seed);
    Bytes out(size);
    for (auto& b : out) b = values[random.below(sizeof values)];
    return out;
}

TEST(RleDifferential, WellFormedStreamsOfTheEdgeData) {
    for (const NamedData& data : edge_data_sets()) expect_alike(rle90_encode(data.bytes), data.bytes.size(), data.name);
}

TEST(RleDifferential, StreamsDenseInEscapes) {
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        const Bytes stored = escape_dense(1 + seed * 97, seed);
        expect_alike(stored, 1 + seed * 311, "escape-dense stream " + std::to_string(seed));
    }
}

TEST(RleDifferential, RandomStreamsRunPastTheEndOfTheFile) {
    SeededRandom random(31);
    for (int round = 0; round < 100; ++round) {
        const std::uint32_t seed = random.next();
        const Bytes stored = random_bytes(random.below(3000), seed);
        expect_alike(stored, 1 + random.below(8000), "random stream " + std::to_string(round));
    }
}

TEST(RleDifferential, FailedAndShortReadsMoveTheBlockEnds) {
    const Bytes stored = escape_dense(20000, 77);
    SeededRandom random(9);
    for (int round = 0; round < 100; ++round) {
        DecodeScript script;
        script.method = METHOD_RLE90;
        script.stored = stored;
        script.chunks = seeded_chunks(random.next(), 40000);
        const int reads = static_cast<int>(stored.size() / 512) + 1;
        for (int i = 0; i < 4; ++i) {
            const auto count = static_cast<std::uint16_t>(random.below(512));
            const int nth = 1 + random.below(reads);
            script.short_reads.emplace_back(nth, count);
        }
        if (round % 2 == 0) script.failed_reads.emplace_back(1 + random.below(reads), 5);
        ASSERT_EQ(differential(script), "") << "round " << round;
    }
}

}  // namespace
}  // namespace quillow::test
