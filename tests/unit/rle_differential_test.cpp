// The RLE90 fast path (copies up to the next escape, whole runs filled)
// against the literal decoder: the same bytes in every call, the same
// failures, the same archive reads in the same order, the same record
// after every call, in every chunk pattern.
#include <gtest/gtest.h>

#include <random>

#include "decoders/decoder.h"
#include "support/differential.h"
#include "support/sample_data.h"

namespace quillow::test {
namespace {

void expect_alike(const Bytes& stored, std::size_t total, const std::string& what) {
    ASSERT_EQ(differential_in_every_pattern(METHOD_RLE90, stored, total), "") << what;
}

// Bytes drawn from a few values, 0x90 among them: escapes with every kind of
// count byte, back to back, and at every place in a block.
Bytes escape_dense(std::size_t size, std::uint32_t seed) {
    static constexpr std::uint8_t values[] = {0x90, 0x90, 0x00, 0x01, 0x02, 0xFF, 0x41, 0x90};
    std::mt19937 engine(seed);
    Bytes out(size);
    for (auto& b : out) b = values[engine() % sizeof values];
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
    std::mt19937 engine(31);
    for (int round = 0; round < 100; ++round) {
        const Bytes stored = random_bytes(engine() % 3000, engine());
        expect_alike(stored, 1 + engine() % 8000, "random stream " + std::to_string(round));
    }
}

TEST(RleDifferential, FailedAndShortReadsMoveTheBlockEnds) {
    const Bytes stored = escape_dense(20000, 77);
    std::mt19937 engine(9);
    for (int round = 0; round < 100; ++round) {
        DecodeScript script;
        script.method = METHOD_RLE90;
        script.stored = stored;
        script.chunks = seeded_chunks(engine(), 40000);
        const int reads = static_cast<int>(stored.size() / 512) + 1;
        for (int i = 0; i < 4; ++i) script.short_reads.emplace_back(1 + engine() % reads, engine() % 512);
        if (round % 2 == 0) script.failed_reads.emplace_back(1 + engine() % reads, 5);
        ASSERT_EQ(differential(script), "") << "round " << round;
    }
}

}  // namespace
}  // namespace quillow::test
