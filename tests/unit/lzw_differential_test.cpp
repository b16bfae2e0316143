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

// Codes of strings of one byte repeated ('A'), each chosen by its string's
// length: 8 bytes but every eighth code or so 9 to 16. The table is grown
// to lengths 1..16 first (a KwKwK chain), then fills, and the rest is read
// from a full table. Returns the stream and its expanded length.
std::pair<Bytes, std::size_t> strings_of_eight_and_longer(std::size_t count, std::uint32_t seed) {
    std::vector<unsigned> length(LZW_TABLE_SIZE, 0);
    std::vector<std::uint16_t> code_of(17, 0);  // a code of each length 1..16
    Codes codes = {0x41};
    length[0x41] = 1;
    code_of[1] = 0x41;
    unsigned next_free = LZW_FIRST_ENTRY;
    std::size_t total = 1;
    const auto put = [&](std::uint16_t code) {
        const unsigned previous = length[codes.back()];
        codes.push_back(code);
        total += code < next_free ? length[code] : previous + 1;
        if (next_free < LZW_TABLE_SIZE) length[next_free++] = previous + 1;  // the entry: old_code's string and 'A'
    };
    for (unsigned l = 2; l <= 16; ++l) {
        code_of[l] = static_cast<std::uint16_t>(next_free);
        put(code_of[l]);  // KwKwK: the entry about to be made
    }
    SeededRandom random(seed);
    while (codes.size() < count) {
        const unsigned pick = random.below(8u);
        put(code_of[pick == 0 ? 9 + random.below(8u) : 8]);
    }
    return {pack_lzw_codes(codes), total};
}

TEST(LzwDifferential, StringsOfEightBytesAndLongerAtEveryRoomAGroupMeets) {
    // A group of 8 strings of 8 bytes needs all of 64 bytes, a string of
    // 9 to 16 bytes its own length and the 64 after it, a string near the
    // chunk's end its length and 7; calls of 8 to 80 bytes let groups begin
    // at every room around those bounds, with a table growing and full.
    const auto [stored, total] = strings_of_eight_and_longer(17000, 5);
    DecodeScript script;
    script.method = METHOD_LZW;
    script.stored = stored;
    script.chunks = seeded_short_chunks(0, total, 512, 512);
    const DecodeRun whole = run_decode({script}, false);
    ASSERT_FALSE(whole.failed);
    ASSERT_EQ(whole.bytes_out, total);  // the codes are as meant: every byte comes out
    for (const unsigned size : {8u, 9u, 15u, 16u, 17u, 23u, 63u, 64u, 65u, 71u, 72u, 73u, 79u, 80u}) {
        script.chunks = seeded_short_chunks(0, total, size, size);
        ASSERT_EQ(differential(script), "") << "calls of " << size;
    }
    for (std::uint32_t seed = 1; seed < 4; ++seed) {
        script.chunks = seeded_short_chunks(seed, total, 8, 80);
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
