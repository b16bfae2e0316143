// Round trips: the test encoders' output for every method, decoded in chunks
// of 512, of 1 and of random sizes from a fixed seed, gives the data back.
#include <gtest/gtest.h>

#include <tuple>

#include "runtime/dos_file.h"
#include "support/archive_builder.h"
#include "support/decoder_harness.h"
#include "support/sample_data.h"
#include "unit/lzw_mixed_data_case.h"

namespace quillow::test {
namespace {

struct ChunkPattern {
    const char* name;
    std::function<std::uint16_t(std::size_t)> (*make)();
};

const ChunkPattern PATTERNS[] = {
    {"512", [] { return chunks_of(512); }},
    {"1", [] { return chunks_of(1); }},
    {"random 1..512", [] { return random_chunks(0x5EED); }},
};

// Forks stand between other bytes in an archive: a header before, the next
// fork after (which the decoders may read into); the last fork ends the file.
const Bytes BEFORE(128 + 22 + 112, 0x5A);
const Bytes NEXT_FORK(300, 0xA5);

TEST(DecoderRoundTrip, EveryMethodEveryEdgeDataSetEveryChunkPattern) {
    for (const NamedData& data : edge_data_sets()) {
        for (std::uint8_t method : {METHOD_STORED, METHOD_RLE90, METHOD_LZW, METHOD_HUFFMAN}) {
            const Bytes stored = encode_fork(method, data.bytes);
            for (const ChunkPattern& pattern : PATTERNS) {
                for (bool last_in_file : {false, true}) {
                    Bytes file = stored;
                    if (!last_in_file) file.insert(file.end(), NEXT_FORK.begin(), NEXT_FORK.end());
                    DecoderHarness h(file, BEFORE);
                    const std::string what = data.name + ", method " + std::to_string(method) + ", chunks " +
                                             pattern.name + (last_in_file ? ", at the end of the file" : "");
                    ASSERT_TRUE(h.start(method).ok) << what;
                    const Status s = h.decode_all(data.bytes.size(), pattern.make());
                    ASSERT_TRUE(s.ok) << what << ": code " << s.code;
                    ASSERT_EQ(h.out, data.bytes) << what;
                }
            }
        }
    }
}

TEST_P(LzwMixedData, TableFillsClearAppearsAndTheDataComesBack) {
    const Bytes data = mixed_data(300000, 17);
    const Bytes stored = GetParam().encode(data);
    ASSERT_FALSE(HasFailure()) << "encoding with " << GetParam().name;
    DecoderHarness h(stored);
    ASSERT_TRUE(h.start(METHOD_LZW).ok);
    const LzwRunStats stats = decode_lzw_watching_table(h, data.size());
    ASSERT_TRUE(stats.status.ok) << stats.status.code;
    EXPECT_EQ(h.out, data);
    EXPECT_GE(stats.clears_after_full, 1);
}

INSTANTIATE_TEST_SUITE_P(TestEncoder, LzwMixedData, ::testing::Values(LzwEncoder{"lzw_encode", lzw_encode}),
                         lzw_encoder_name);

TEST(DecoderRoundTrip, ForksFollowingEachOtherShareTheInputBuffer) {
    // Three forks of different methods back to back, each started where the
    // last one's stored data ends, as fork extraction moves the archive.
    const Bytes a = sample_text(3000, 1), b = random_bytes(700, 2), c = mixed_data(5000, 3);
    const Bytes sa = lzw_encode(a), sb = huffman_encode(b), sc = rle90_encode(c);
    Bytes file = sa;
    file.insert(file.end(), sb.begin(), sb.end());
    file.insert(file.end(), sc.begin(), sc.end());
    DecoderHarness h(file);
    const std::vector<std::tuple<std::uint8_t, const Bytes*, std::size_t>> forks = {
        {METHOD_LZW, &a, 0}, {METHOD_HUFFMAN, &b, sa.size()}, {METHOD_RLE90, &c, sa.size() + sb.size()}};
    for (const auto& [method, content, offset] : forks) {
        ASSERT_TRUE(dos_seek(h.os, h.archive, static_cast<std::uint32_t>(offset)).ok);
        h.out.clear();
        ASSERT_TRUE(h.start(method).ok);
        ASSERT_TRUE(h.decode_all(content->size(), random_chunks(method)).ok);
        EXPECT_EQ(h.out, *content) << int{method};
    }
}

}  // namespace
}  // namespace quillow::test
