// The fast path of every method against its literal decoder, for what the
// three methods share: well-formed streams of the edge data, streams of
// random bytes, and failed and short reads of the archive; for LZW and
// Huffman also damaged copies of well-formed streams. Each run compares the
// bytes of every call, the failures, the archive reads in order and the
// decoder record after every call. Each method keeps the seeds and sizes
// it has always run; what only one method has is in its own
// *_differential_test.cpp.
#include <gtest/gtest.h>

#include <ostream>

#include "decoders/decoder.h"
#include "support/differential.h"
#include "support/sample_data.h"
#include "support/seeded_random.h"

namespace quillow::test {
namespace {

// Streams of random bytes: the generator's seed, how many, their sizes
// (shortest to shortest + 2999 bytes) and the bytes asked of each (1 to
// most_asked).
struct RandomStreams {
    std::uint32_t seed = 0;
    int rounds = 0;
    std::uint32_t shortest = 0;
    std::uint32_t most_asked = 0;
};

// 100 rounds over one stream, each with its own chunk sizes, short reads
// and (every other round) a failed read.
struct ReadFaults {
    Bytes (*stored)() = nullptr;
    std::size_t asked = 0;  // the bytes asked of the stream
    std::uint32_t seed = 0;
    int short_reads = 0;    // in each round
};

// 60 copies of a well-formed stream of the data with a few bits flipped,
// every third cut short (damaged_copies), from the seed.
struct DamagedCopies {
    Bytes (*data)() = nullptr;
    std::uint32_t seed = 0;
};

struct MethodCase {
    const char* name = "";
    std::uint8_t method = 0;
    Bytes (*encode)(const Bytes&) = nullptr;
    bool skips_empty = false;  // of the edge data
    RandomStreams random;
    ReadFaults reads;
    DamagedCopies damaged;  // none for RLE
};

void PrintTo(const MethodCase& m, std::ostream* os) { *os << m.name; }

std::string case_name(const ::testing::TestParamInfo<MethodCase>& info) { return info.param.name; }

const MethodCase LZW = {
    .name = "Lzw",
    .method = METHOD_LZW,
    .encode = lzw_encode,
    .skips_empty = true,  // its stream is empty: no code to compare
    .random = {.seed = 20261220, .rounds = 150, .shortest = 1, .most_asked = 5000},
    .reads = {.stored = [] { return lzw_encode(mixed_data(30000, 21)); }, .asked = 30000, .seed = 5, .short_reads = 3},
    .damaged = {.data = [] { return mixed_data(20000, 3); }, .seed = 7},
};

const MethodCase HUFFMAN = {
    .name = "Huffman",
    .method = METHOD_HUFFMAN,
    .encode = huffman_encode,
    .random = {.seed = 1220, .rounds = 200, .shortest = 1, .most_asked = 5000},
    .reads = {.stored = [] { return huffman_encode(mixed_data(30000, 22)); }, .asked = 30000, .seed = 6, .short_reads = 4},
    .damaged = {.data = [] { return sample_text(20000, 4); }, .seed = 8},
};

// Any bytes are an RLE90 stream: the random ones, and the escape-dense
// stream of the read faults, are well formed and run past the end of the
// file (asked for more than they hold).
const MethodCase RLE = {
    .name = "Rle",
    .method = METHOD_RLE90,
    .encode = rle90_encode,
    .random = {.seed = 31, .rounds = 100, .shortest = 0, .most_asked = 8000},
    .reads = {.stored = [] { return escape_dense(20000, 77); }, .asked = 40000, .seed = 9, .short_reads = 4},
};

void expect_alike(std::uint8_t method, const Bytes& stored, std::size_t total, const std::string& what) {
    ASSERT_EQ(differential_in_every_pattern(method, stored, total), "") << what;
}

class Differential : public ::testing::TestWithParam<MethodCase> {};

TEST_P(Differential, WellFormedStreamsOfTheEdgeData) {
    const MethodCase& m = GetParam();
    for (const NamedData& data : edge_data_sets()) {
        if (m.skips_empty && data.bytes.empty()) continue;
        expect_alike(m.method, m.encode(data.bytes), data.bytes.size(), data.name);
    }
}

TEST_P(Differential, StreamsOfRandomBytes) {
    const MethodCase& m = GetParam();
    SeededRandom random(m.random.seed);
    for (int round = 0; round < m.random.rounds; ++round) {
        const std::uint32_t seed = random.next();
        const Bytes stored = random_bytes(m.random.shortest + random.below(3000u), seed);
        expect_alike(m.method, stored, 1 + random.below(m.random.most_asked), "random stream " + std::to_string(round));
    }
}

TEST_P(Differential, FailedAndShortReadsMoveTheBlockEnds) {
    const MethodCase& m = GetParam();
    const Bytes stored = m.reads.stored();
    SeededRandom random(m.reads.seed);
    for (int round = 0; round < 100; ++round) {
        DecodeScript script;
        script.method = m.method;
        script.stored = stored;
        script.chunks = seeded_chunks(random.next(), m.reads.asked);
        const int reads = static_cast<int>(stored.size() / 512) + 1;
        for (int i = 0; i < m.reads.short_reads; ++i) {
            const auto count = static_cast<std::uint16_t>(random.below(512));
            const int nth = 1 + random.below(reads);
            script.short_reads.emplace_back(nth, count);
        }
        if (round % 2 == 0) script.failed_reads.emplace_back(1 + random.below(reads), 5);
        ASSERT_EQ(differential(script), "") << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, Differential, ::testing::Values(LZW, HUFFMAN, RLE), case_name);

// A flipped bit in a well-formed LZW or Huffman stream is met deep in the
// stream, after much well-formed work (an RLE90 stream has nothing to damage).
class CodedDifferential : public Differential {};

TEST_P(CodedDifferential, DamagedCopiesOfWellFormedStreams) {
    const MethodCase& m = GetParam();
    const Bytes data = m.damaged.data();
    const std::vector<Bytes> copies = damaged_copies(m.encode(data), m.damaged.seed, 60);
    SeededRandom random(m.damaged.seed);
    for (std::size_t round = 0; round < copies.size(); ++round)
        expect_alike(m.method, copies[round], data.size() + random.below(1000u), "damaged copy " + std::to_string(round));
}

INSTANTIATE_TEST_SUITE_P(LzwAndHuffman, CodedDifferential, ::testing::Values(LZW, HUFFMAN), case_name);

}  // namespace
}  // namespace quillow::test
