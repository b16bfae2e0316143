// The LZW fast path against the literal decoder where only LZW goes: long
// strings, a table that fills and clears at every kind of call boundary,
// codes the table does not hold yet, stale entries of an earlier fork, and
// the trace. What it shares with the other methods is in
// decoder_differential_test.cpp.
#include <gtest/gtest.h>

#include "decoders/decoder.h"
#include "support/differential.h"
#include "support/lzw_code_writer.h"
#include "support/sample_data.h"
#include "support/seeded_random.h"

namespace quillow::test {
namespace {

using Codes = std::vector<std::uint16_t>;

void expect_alike(const Bytes& stored, std::size_t total, const std::string& what) {
    ASSERT_EQ(differential_in_every_pattern(METHOD_LZW, stored, total), "") << what;
}

TEST(LzwDifferential, LongStringsAndAFullTable) {
    // Zeros make strings of up to hundreds of bytes, longer than a chunk.
    expect_alike(lzw_encode(Bytes(200000, 0)), 200000, "200 KB of zeros");
    // Text long enough to fill the table, clear it and fill it again.
    const Bytes text = sample_text(300000, 5);
    expect_alike(lzw_encode(text), text.size(), "600 KB of text");
}

TEST(LzwDifferential, TheTableFillingAtEveryKindOfCallBoundary) {
    // Random bytes fill the table about every 18 KB and make the encoder
    // CLEAR it soon after, so a 600 KB stream fills it some 30 times. The
    // code that fills it ends its group (the width test of the next code,
    // which also sets max_code), wherever the chunks leave that code: in
    // the steady run, just after a call began, just after a refill. Short
    // chunks move it about.
    const Bytes data = random_bytes(600000, 17);
    DecodeScript script;
    script.method = METHOD_LZW;
    script.stored = lzw_encode(data);
    for (std::uint32_t round = 0; round < 6; ++round) {
        script.chunks = seeded_short_chunks(round, data.size(), 9, round < 3 ? 16 : 128);
        ASSERT_EQ(differential(script), "") << "round " << round;
    }
}

TEST(LzwDifferential, WidthChangesInsideAGroupAtEveryPlaceInAChunk) {
    // The steady run stops 7 bytes before a chunk's end, and at the code
    // after which the width changes; a code read there and left to the
    // general loop, which writes it exactly, must still make the next code
    // begin a wider group. A well-formed stream changes width at a group's
    // first code, where the group's end makes that test anyway; a read that
    // fails inside a group cuts it short, and from then on the changes fall
    // inside groups. Calls of 8 to 24 bytes put those codes at every place
    // around the margin.
    const Bytes data = random_bytes(60000, 23);
    DecodeScript script;
    script.method = METHOD_LZW;
    script.stored = lzw_encode(data);
    for (unsigned seed = 0; seed < 20; ++seed) {
        script.chunks = seeded_short_chunks(seed, data.size(), 8, 24);
        script.failed_reads = {{2 + static_cast<int>(seed % 3), 5}};
        ASSERT_EQ(differential(script), "") << "seed " << seed;
    }
}

TEST(LzwDifferential, CodesTheTableDoesNotHoldYet) {
    const std::vector<std::pair<const char*, Codes>> cases = {
        {"KwKwK chain", {0x41, 0x101, 0x102, 0x103, 0x104}},
        {"code far above next_free", {0x41, 0x1F0, 0x42, 0x1F0, 0x101}},
        {"prefix loop", {0x41, 0x102, 0x41, 0x102, 0x41}},
        {"first code 256", {0x100, 0x41, 0x101, 0x102}},
        {"first code above 256", {0x180, 0x41, 0x101, 0x102, 0x103}},
        {"CLEAR then 256", {0x41, 0x42, 0x100, 0x100, 0x101, 0x102}},
        {"CLEAR then a code above", {0x41, 0x42, 0x101, 0x100, 0x150, 0x100, 0x101, 0x41}},
        {"CLEAR, CLEAR", {0x41, 0x100, 0x100, 0x100, 0x42, 0x101}},
        {"CLEAR first and again", {0x100, 0x100, 0x41, 0x101, 0x100, 0x43, 0x101}},
    };
    for (const auto& [what, codes] : cases) expect_alike(pack_lzw_codes(codes), 3000, what);
}

TEST(LzwDifferential, StaleEntriesOfAnEarlierFork) {
    // The first fork fills the table; the second, damaged, reaches entries
    // it never made (a first code above 256, codes above next_free).
    const Bytes data = sample_text(100000, 9);
    SeededRandom random(11);
    for (int round = 0; round < 20; ++round) {
        DecodeScript first;
        first.method = METHOD_LZW;
        first.stored = lzw_encode(data);
        first.chunks = seeded_chunks(random.next(), data.size());
        DecodeScript second;
        second.method = METHOD_LZW;
        second.stored = round % 2 ? random_bytes(2000, random.next()) : pack_lzw_codes({0x1FF, 0x1FE, 0x41, 0x1FD, 0x101});
        second.chunks = seeded_chunks(random.next(), 30000);
        ASSERT_EQ(differential({first, second}), "") << "round " << round;
    }
}

TEST(LzwDifferential, TraceRunsAreTheLiteralDecoderInBoth) {
    DecodeScript script;
    script.method = METHOD_LZW;
    script.stored = lzw_encode(sample_text(3000, 1));
    script.chunks = seeded_chunks(4, 3000);
    script.trace = true;
    const DecodeRun literal = run_decode({script}, true);
    const DecodeRun fast = run_decode({script}, false);
    EXPECT_EQ(first_difference(literal, fast), "");
    EXPECT_GT(literal.events.size(), 3000u);  // the trace lines are among the events
}

}  // namespace
}  // namespace quillow::test
