// The Huffman fast path (lookup table, window of delivered bytes) against
// the literal walk where only Huffman goes: codes longer than the table,
// one-leaf trees, long codes that run into short blocks, and one tree after
// another. What it shares with the other methods is in
// decoder_differential_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoders/decoder.h"
#include "support/decoder_harness.h"
#include "support/differential.h"
#include "support/sample_data.h"
#include "support/seeded_random.h"

namespace quillow::test {
namespace {

// Every test runs in each staging form this build and processor have.
class HuffmanDifferential : public ::testing::TestWithParam<HuffmanForm> {
protected:
    void expect_alike(const Bytes& stored, std::size_t total, const std::string& what) {
        ASSERT_EQ(differential_in_every_pattern(METHOD_HUFFMAN, stored, total, RleScan::best, GetParam()), "") << what;
    }
};

std::vector<HuffmanForm> forms() {
    std::vector<HuffmanForm> found;
    for (HuffmanForm form : {HuffmanForm::bmi2, HuffmanForm::plain})
        if (huffman_form_available(form)) found.push_back(form);
    return found;
}

std::string form_name(const ::testing::TestParamInfo<HuffmanForm>& info) {
    return info.param == HuffmanForm::bmi2 ? "bmi2" : "plain";
}

// Byte k occurs fib(k + 1) times: a tree as deep as there are bytes, so
// most codes are longer than the table's 12 bits (13 and 14 symbols: the
// longest codes at the table's width and one past it).
Bytes fibonacci_data(int symbols) {
    Bytes data;
    std::uint32_t a = 1, b = 1;
    for (int k = 0; k < symbols; ++k) {
        data.insert(data.end(), a, static_cast<std::uint8_t>(k * 7));
        const std::uint32_t c = a + b;
        a = b;
        b = c;
    }
    SeededRandom(3).shuffle(data);
    return data;
}

TEST_P(HuffmanDifferential, CodesLongerThanTheTable) {
    for (int symbols : {11, 12, 13, 14, 16, 21}) {
        const Bytes data = fibonacci_data(symbols);
        expect_alike(huffman_encode(data), data.size(), std::to_string(symbols) + " symbols");
    }
}

TEST_P(HuffmanDifferential, OneLeafTreesReadNoData) {
    expect_alike(huffman_encode(Bytes(5000, 0x5A)), 5000, "one byte value");
    expect_alike(from_hex("80 80"), 3000, "a leaf as the whole tree");
}

// A chain tree (bit 0 a leaf, bit 1 the next inner node) of `depth` inner
// nodes, then random data bits that are mostly 1: most codes are `depth`
// bits long, far longer than the table.
Bytes chain_stream(int depth, std::size_t data_bits, std::uint32_t seed) {
    std::vector<bool> bits;
    const auto put_byte = [&](unsigned v) {
        for (int i = 7; i >= 0; --i) bits.push_back(((v >> i) & 1u) != 0);
    };
    for (int k = 0; k < depth; ++k) {
        bits.push_back(false);  // inner
        bits.push_back(true);   // its bit-0 child: a leaf
        put_byte(static_cast<unsigned>(k));
    }
    bits.push_back(true);  // the last inner node's bit-1 child
    put_byte(0xEE);
    SeededRandom random(seed);
    for (std::size_t i = 0; i < data_bits; ++i) bits.push_back(random.below(32) != 0);
    Bytes out((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80u >> (i % 8)));
    return out;
}

TEST_P(HuffmanDifferential, LongCodesRunIntoShortBlocks) {
    // Blocks of 9 to 24 bytes: codes of 40 bits start in the 64-bit window
    // and end past the bytes delivered.
    SeededRandom random(14);
    for (int round = 0; round < 20; ++round) {
        DecodeScript script;
        script.method = METHOD_HUFFMAN;
        script.huffman_form = GetParam();
        script.stored = chain_stream(40, 200000, random.next());
        script.chunks = seeded_chunks(random.next(), 6000);
        for (int nth = 1; nth <= 2000; ++nth) script.short_reads.emplace_back(nth, 9 + random.below(16));
        ASSERT_EQ(differential(script), "") << "round " << round;
    }
}

TEST_P(HuffmanDifferential, GroupsAtEveryPlaceNearABlockEnd) {
    // The groups of 4 lookups load 8 bytes a refill and stop where fewer
    // are delivered; the tail then takes runs and codes up to the block's
    // last bit. Reads of 16 to 40 bytes and calls of 1 to 16 bytes put the
    // start of a call's groups, and the last refill, at every place near a
    // block's end.
    const Bytes data = sample_text(60000, 31);
    const Bytes stored = huffman_encode(data);
    SeededRandom random(41);
    for (int round = 0; round < 8; ++round) {
        DecodeScript script;
        script.method = METHOD_HUFFMAN;
        script.huffman_form = GetParam();
        script.stored = stored;
        script.chunks = seeded_short_chunks(random.next(), data.size(), 1, 16);
        const int reads = static_cast<int>(stored.size() / 16) + 2;
        for (int nth = 1; nth <= reads; ++nth) script.short_reads.emplace_back(nth, 16 + random.below(25));
        ASSERT_EQ(differential(script), "") << "round " << round;
    }
}

// 2^length byte values, each as often as the others: a tree of equal
// codes, every one `length` bits long.
Bytes equal_codes(int length, std::size_t size, std::uint32_t seed) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i % (1u << length)) * 37 + 5);
    SeededRandom(seed).shuffle(data);
    return data;
}

TEST_P(HuffmanDifferential, BlocksDecodedFromTwoPoints) {
    // A block with 1024 bits or more left is decoded from two points, the
    // second from the middle, at the same place in its byte; the two are
    // joined where they meet. Codes of one length k meet at once when k
    // divides 8 (the second begins at a code's start), never when it does
    // not (the first goes on alone); mixed lengths meet a few codes on; long
    // codes fall in either half; reads of 128 to 511 bytes make blocks
    // short but still split, and move each call's end (where the bit state
    // is put back from the staged bytes) to every place in a block, among
    // them the last staged byte and the fork's end inside staged bytes.
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"1-bit codes", equal_codes(1, 12000, 5)},
        {"3-bit codes", equal_codes(3, 9000, 6)},
        {"4-bit codes", equal_codes(4, 9000, 7)},
        {"5-bit codes", equal_codes(5, 9000, 8)},
        {"7-bit codes", equal_codes(7, 9000, 9)},
        {"8-bit codes", equal_codes(8, 9000, 10)},
        {"text", sample_text(9000, 11)},
        {"random bytes", random_bytes(9000, 12)},
        {"codes of 1 to 21 bits", fibonacci_data(21)},
    };
    for (const Case& c : cases) {
        const Bytes stored = huffman_encode(c.data);
        expect_alike(stored, c.data.size(), c.name);
        SeededRandom random(static_cast<std::uint32_t>(c.data.size()));
        for (int round = 0; round < 6; ++round) {
            DecodeScript script;
            script.method = METHOD_HUFFMAN;
            script.huffman_form = GetParam();
        script.huffman_form = GetParam();
            script.stored = stored;
            script.chunks = round % 2 == 0 ? seeded_chunks(random.next(), c.data.size())
                                           : seeded_short_chunks(random.next(), c.data.size(), 100, 512);
            const int reads = static_cast<int>(stored.size() / 128) + 2;
            for (int nth = 1; nth <= reads; ++nth) script.short_reads.emplace_back(nth, 128 + random.below(384));
            ASSERT_EQ(differential(script), "") << c.name << ", round " << round;
        }
    }
    // 40-bit codes from both points, in whole blocks.
    for (std::uint32_t seed : {21u, 22u}) {
        DecodeScript script;
        script.method = METHOD_HUFFMAN;
        script.huffman_form = GetParam();
        script.stored = chain_stream(40, 60000, seed);
        script.chunks = seeded_chunks(seed, 1500);
        ASSERT_EQ(differential(script), "") << "40-bit codes, seed " << seed;
    }
}

TEST_P(HuffmanDifferential, ForkAfterFork) {
    SeededRandom random(12);
    for (int round = 0; round < 10; ++round) {
        std::vector<DecodeScript> forks;
        for (int f = 0; f < 3; ++f) {
            Bytes data;
            if (f == 1) {
                data = fibonacci_data(14);
            } else {
                const std::uint32_t text_seed = random.next();
                data = sample_text(4000 + random.below(4000), text_seed);
            }
            DecodeScript fork;
            fork.method = METHOD_HUFFMAN;
            fork.huffman_form = GetParam();
            fork.stored = huffman_encode(data);
            const std::uint32_t before_seed = random.next();
            fork.before = random_bytes(random.below(600), before_seed);
            fork.chunks = seeded_chunks(random.next(), data.size());
            forks.push_back(fork);
        }
        ASSERT_EQ(differential(forks), "") << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, HuffmanDifferential, ::testing::ValuesIn(forms()), form_name);

}  // namespace
}  // namespace quillow::test
