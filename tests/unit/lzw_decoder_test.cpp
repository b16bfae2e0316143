// The LZW decoder: code groups and widths, the table, KwKwK, CLEAR, the
// byte stack and its resumption points, and the trace lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/program_codes.h"
#include "support/archive_builder.h"
#include "support/decoder_harness.h"
#include "support/lzw_code_writer.h"

namespace quillow::test {
namespace {

using Codes = std::vector<std::uint16_t>;

// For a four-digit code the line is 23 characters long: 16 of label, 4 digits, a blank, CR and LF.
// Tests below use that 23 as an offset and a length, so a change to the format must be carried
// there.
std::string get_line(std::uint16_t code) {
    char line[32];
    std::snprintf(line, sizeof line, "GetCode output: %04X \r\n", code);
    return line;
}
std::string pushed(std::uint8_t b, int times = 1) {
    char line[16];
    std::snprintf(line, sizeof line, "%02X pushed\r\n", b);
    std::string all;
    for (int i = 0; i < times; ++i) all += line;
    return all;
}
std::string popped(std::uint8_t b, int times = 1) {
    char line[16];
    std::snprintf(line, sizeof line, "%02X popped\r\n", b);
    std::string all;
    for (int i = 0; i < times; ++i) all += line;
    return all;
}
const std::string KWKWK = "KwKwK condition encountered\r\n";
const std::string CLEAR_LINE = "CLEAR code encountered\r\n";

// Codes of one width packed back to back, least significant bit first, with
// no rules at all (for streams the code writer would not make).
Bytes pack_raw(const Codes& codes, unsigned width) {
    // The size is rounded up to whole bytes: 4 codes of 9 bits are 36 bits and take 5 bytes, the
    // last 4 bits staying 0.
    Bytes out((codes.size() * width + 7) / 8, 0);
    for (std::size_t k = 0; k < codes.size(); ++k)
        for (unsigned i = 0; i < width; ++i)
            if ((codes[k] >> i) & 1u) {
                // Code k starts at bit k * width, and its lowest bit comes first. With 9 bits,
                // code 1 with value 101 sets bits 9 and 17 of the stream: mask 02 in byte 1 and
                // mask 02 in byte 2.
                const std::size_t bit = k * width + i;
                out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | (1u << (bit % 8)));
            }
    return out;
}

// Matches do not overlap, as the search moves on by the size of the part. The part must not be
// empty, or the search would never advance.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// 041, 101, 102, 041: seven bytes 41; the second and third codes are KwKwK.
const Bytes SEVEN_41 = {0x41, 0x02, 0x0A, 0x0C, 0x02};
// New entries start at 101, so the first nine letters make 101 = TO, 102 = OB, 103 = BE and so on
// to 108 = OT. Code 101 then follows T and makes 109 = TT, and 103 follows it and makes 10A = TOB,
// which is used three codes later. The 16 codes give 24 bytes.
const Codes TOBEORNOT = {0x054, 0x04F, 0x042, 0x045, 0x04F, 0x052, 0x04E, 0x04F,
                         0x054, 0x101, 0x103, 0x105, 0x10A, 0x104, 0x106, 0x108};

TEST(LzwDecoder, CodeWriterPacksTheSevenBytesExample) {
    EXPECT_EQ(pack_lzw_codes({0x041, 0x101, 0x102, 0x041}), SEVEN_41);
}

TEST(LzwDecoder, SevenBytesInOneCallWithTheirTrace) {
    DecoderHarness h(SEVEN_41);
    ASSERT_TRUE(h.start(METHOD_LZW, true).ok);
    ASSERT_TRUE(h.decode(7).ok);
    EXPECT_EQ(h.out, Bytes(7, 0x41));
    // The first code is written directly, with no push or pop. In a KwKwK case the byte that ends
    // the string is pushed first, then the line is traced, then the old code's string is pushed on
    // top, so popping gives the string front to back.
    const std::string expected = get_line(0x41) + get_line(0x101) + pushed(0x41) + KWKWK + pushed(0x41) +
                                 popped(0x41, 2) + get_line(0x102) + pushed(0x41) + KWKWK + pushed(0x41, 2) +
                                 popped(0x41, 3) + get_line(0x41) + pushed(0x41) + popped(0x41);
    EXPECT_EQ(h.os.output, expected);
    EXPECT_EQ(h.os.output_writes, 18);  // one write per line
}

TEST(LzwDecoder, SevenBytesInCallsOf2221WithTheTraceOfEach) {
    DecoderHarness h(SEVEN_41);
    ASSERT_TRUE(h.start(METHOD_LZW, true).ok);
    // A call that fills up pops one byte too many and pushes it back, which is the push ending the
    // first two entries. The first call writes 41 and one byte of the pair, leaving one on the
    // stack. The second writes that one and one of the next three, leaving two. The third only
    // empties the stack and reads no code.
    const std::vector<std::pair<std::uint16_t, std::string>> calls = {
        {2, get_line(0x41) + get_line(0x101) + pushed(0x41) + KWKWK + pushed(0x41) + popped(0x41, 2) + pushed(0x41)},
        {2, popped(0x41) + get_line(0x102) + pushed(0x41) + KWKWK + pushed(0x41, 2) + popped(0x41, 2) + pushed(0x41)},
        {2, popped(0x41, 2)},
        {1, get_line(0x41) + pushed(0x41) + popped(0x41)},
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        h.os.output.clear();
        ASSERT_TRUE(h.decode(calls[i].first).ok);
        EXPECT_EQ(h.os.output, calls[i].second) << "call " << i + 1;
    }
    EXPECT_EQ(h.out, Bytes(7, 0x41));
}

TEST(LzwDecoder, OneByteForkReadsNoSecondCode) {
    DecoderHarness h(SEVEN_41);
    ASSERT_TRUE(h.start(METHOD_LZW, true).ok);
    ASSERT_TRUE(h.decode(1).ok);
    EXPECT_EQ(h.out, from_hex("41"));
    EXPECT_EQ(h.os.output, get_line(0x41));
    // Nine bits is exactly one code, so nothing was read ahead for a later call.
    EXPECT_EQ(h.state->lzw.bit_offset, 9);
    EXPECT_EQ(h.state->stack.depth, 0);
}

TEST(LzwDecoder, ClearAsFirstCodeIsWrittenAsItsLowByte) {
    DecoderHarness h(pack_lzw_codes({0x100, 0x41, 0x42}));
    ASSERT_TRUE(h.start(METHOD_LZW, true).ok);
    ASSERT_TRUE(h.decode(1).ok);
    // The whole code is kept, not the 00 that was written, and so it can become a prefix below.
    EXPECT_EQ(h.state->lzw.old_code, 0x100);
    ASSERT_TRUE(h.decode(2).ok);
    EXPECT_EQ(h.out, from_hex("00 41 42"));
    EXPECT_EQ(count_of(h.os.output, CLEAR_LINE), 0u);
    EXPECT_EQ(h.state->lzw.prefix[257], 0x100);  // 256 became the prefix of the first entry
    EXPECT_EQ(h.state->lzw.suffix[257], 0x41);
}

TEST(LzwDecoder, TobeornotInEveryChunkPattern) {
    const Bytes expected = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
    // Sixteen codes of 9 bits fill two groups of 8 codes exactly, so the writer adds no padding
    // and both packings must agree.
    ASSERT_EQ(pack_lzw_codes(TOBEORNOT), pack_raw(TOBEORNOT, 9));
    for (std::uint16_t size : {24, 1, 2, 5, 7}) {
        DecoderHarness h(pack_raw(TOBEORNOT, 9));
        ASSERT_TRUE(h.start(METHOD_LZW).ok);
        ASSERT_TRUE(h.decode_all(expected.size(), chunks_of(size)).ok);
        EXPECT_EQ(h.out, expected) << size;
    }
}

TEST(LzwDecoder, StringLongerThan512BytesAcrossCalls) {
    // Codes a, x1, S2, x2, S3, ... where S(k+1) = S(k) x(k) is the entry made
    // when x(k) completes: code 257 + 2(k - 1). The strings grow past 512.
    Codes codes = {'a'};
    Bytes expected = {'a'};
    Bytes s = {'a'};
    // Each round makes two entries, one when x completes and one when the string after it does, so
    // the code wanted goes up by 2: k = 1 uses 257, k = 2 uses 259. The last string has 601 bytes
    // and can't fit in one call of 512.
    for (int k = 1; k <= 600; ++k) {
        const auto x = static_cast<std::uint8_t>(k % 251);
        codes.push_back(x);
        expected.push_back(x);
        s.push_back(x);
        codes.push_back(static_cast<std::uint16_t>(257 + 2 * (k - 1)));
        expected.insert(expected.end(), s.begin(), s.end());
    }
    ASSERT_GT(s.size(), 512u);
    const Bytes stored = pack_lzw_codes(codes);
    for (std::uint32_t seed : {0u, 1u}) {
        DecoderHarness h(stored);
        ASSERT_TRUE(h.start(METHOD_LZW).ok);
        ASSERT_TRUE(h.decode_all(expected.size(), seed == 0 ? chunks_of(512) : random_chunks(seed)).ok);
        EXPECT_EQ(h.out, expected);
    }
}

TEST(LzwDecoder, ClearStartsANewNineBitGroupAndANewTable) {
    // The group holding CLEAR goes on with codes 45 that must not be read.
    Bytes stored = pack_raw({0x41, 0x42, 0x100, 0x45, 0x45, 0x45, 0x45, 0x45}, 9);
    // Eight codes of 9 bits take 9 bytes, so these codes start exactly where the next group does.
    // CLEAR is the third code of the first group, and the five after it are skipped.
    const Bytes second = pack_raw({0x43, 0x44}, 9);
    stored.insert(stored.end(), second.begin(), second.end());
    DecoderHarness h(stored);
    ASSERT_TRUE(h.start(METHOD_LZW, true).ok);
    ASSERT_TRUE(h.decode(4).ok);
    EXPECT_EQ(h.out, to_bytes("ABCD"));
    EXPECT_EQ(count_of(h.os.output, CLEAR_LINE), 1u);
    // The CLEAR line must come directly after the line of the code that caused it, 23 characters
    // on.
    EXPECT_EQ(h.os.output.find(CLEAR_LINE), h.os.output.find(get_line(0x100)) + 23);
}

TEST(LzwDecoder, ClearAtTenBitsGoesBackToNine) {
    Codes codes(300, 'a');
    // In the old table 101 was aa; in the new one it is bc. A decoder that kept its table would
    // therefore end in aa.
    codes.insert(codes.end(), {0x100, 'b', 'c', 0x101});
    DecoderHarness h(pack_lzw_codes(codes));
    ASSERT_TRUE(h.start(METHOD_LZW).ok);
    ASSERT_TRUE(h.decode_all(304, chunks_of(512)).ok);
    Bytes expected(300, 'a');
    for (char c : std::string("bcbc")) expected.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(h.out, expected);
    const LzwDecoder& d = h.state->lzw;
    EXPECT_EQ(d.code_width, 9);
    EXPECT_EQ(d.next_free, 259);  // 256 (made after b), 257 = bc, 258 = c b
    EXPECT_EQ(d.prefix[257], 'b');
    EXPECT_EQ(d.suffix[257], 'c');
}

TEST(LzwDecoder, WidthsFollowTheCodeCountAndTheFullTableStays14Bits) {
    // Code k (from 0) is read by call k + 1 of one byte each. Every code is
    // 41, so every entry is 41 41 and no code is a KwKwK case.
    const int full_at = 16128;
    // Codes 1 to 16127 each make one entry, filling 257 to 16383, so code 16128 is the first one
    // read with the table full.
    Codes codes(full_at + 40, 0x41);
    codes[full_at + 1] = 16383;  // in the full table: 41 41
    codes[full_at + 2] = 0x42;
    Bytes expected(codes.size(), 0x41);
    // Code 16383 gives two bytes, so everything after it moves up by one: the 42 is code full_at +
    // 2 but byte full_at + 3.
    expected.insert(expected.begin() + full_at + 2, 0x41);
    expected[full_at + 3] = 0x42;
    DecoderHarness h(pack_lzw_codes(codes));
    ASSERT_TRUE(h.start(METHOD_LZW).ok);
    const LzwDecoder& d = h.state->lzw;
    std::uint16_t width = 9;
    for (int k = 0; k < static_cast<int>(codes.size()); ++k) {
        ASSERT_TRUE(h.decode(k == full_at + 1 ? 2 : 1).ok) << k;
        // Each limit is a power of two less 256. For example, 512 - 256 = 256, so code 256 is the
        // first with 10 bits, and 8192 - 256 = 7936 is the first with 14.
        const std::uint16_t want = k < 256 ? 9 : k < 768 ? 10 : k < 1792 ? 11 : k < 3840 ? 12 : k < 7936 ? 13 : 14;
        ASSERT_EQ(d.code_width, want) << "code " << k;
        if (want != width || k == full_at) {
            // The offset counts bits used in the current group, so after its first code it equals
            // the width.
            ASSERT_EQ(d.bit_offset, want) << "code " << k << " begins a group";
        }
        width = want;
        if (k >= full_at) {
            ASSERT_EQ(d.max_code, 16384);
            ASSERT_EQ(d.next_free, 16384);
        }
    }
    EXPECT_EQ(h.out, expected);
}

TEST(LzwDecoder, CodeAboveNextFreeIsDecodedAsKwKwKAndBecomesOldCode) {
    // After 41 and 42 the next free entry is 258, so 1F0 names nothing yet. It is decoded as the
    // old string B plus its own first byte, BB, and entry 258 is made from that.
    DecoderHarness h(pack_lzw_codes({0x41, 0x42, 0x1F0, 0x43}));
    ASSERT_TRUE(h.start(METHOD_LZW, true).ok);
    ASSERT_TRUE(h.decode(5).ok);
    EXPECT_EQ(h.out, to_bytes("ABBBC"));
    EXPECT_EQ(count_of(h.os.output, KWKWK), 1u);
    EXPECT_EQ(h.state->lzw.prefix[259], 0x1F0);  // the entry after it joins 1F0 and C
    EXPECT_EQ(h.state->lzw.suffix[259], 0x43);
}

TEST(LzwDecoder, TraceOffWritesNothing) {
    DecoderHarness h(SEVEN_41);
    ASSERT_TRUE(h.start(METHOD_LZW, false).ok);
    ASSERT_TRUE(h.decode(7).ok);
    EXPECT_EQ(h.out, Bytes(7, 0x41));
    EXPECT_EQ(h.os.output_writes, 0);
}

TEST(LzwDecoder, FailedTraceWriteIsIgnored) {
    DecoderHarness h(SEVEN_41);
    h.os.fail_output_write(1, 5);
    ASSERT_TRUE(h.start(METHOD_LZW, true).ok);
    ASSERT_TRUE(h.decode(7).ok);
    EXPECT_EQ(h.out, Bytes(7, 0x41));
    // The first line, for code 41, was lost with the failed write, so the output begins with the
    // second code's line.
    EXPECT_EQ(h.os.output.substr(0, 23), get_line(0x101));
}

TEST(LzwDecoder, PrefixLoopEndsTheDecodeWithItsOwnCode) {
    // 102 is a KwKwK case that becomes old_code, so the entry 102 made after
    // the next code has itself as prefix; reading 102 again loops.
    DecoderHarness h(pack_lzw_codes({0x41, 0x102, 0x41, 0x102}));
    ASSERT_TRUE(h.start(METHOD_LZW, true).ok);
    ASSERT_TRUE(h.decode(4).ok);
    EXPECT_EQ(h.out, to_bytes("AAAA"));
    EXPECT_EQ(h.state->lzw.prefix[0x102], 0x102);
    // The trace is emptied so that the count below covers the failing walk alone.
    h.os.output.clear();
    const Status s = h.decode(1);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.code, CODE_LZW_LOOP);
    // The walk is cut off by a fixed number of pushes, which is what ends a chain that points to
    // itself.
    EXPECT_EQ(count_of(h.os.output, " pushed\r\n"), std::size_t{LZW_LONGEST_WALK});
}

TEST(LzwDecoder, FullStackDropsBytesSilently) {
    ByteStack stack;
    for (int i = 0; i < BYTE_STACK_SIZE; ++i) ASSERT_TRUE(stack.push_byte(static_cast<std::uint8_t>(i)));
    EXPECT_FALSE(stack.push_byte(0xEE));
    EXPECT_EQ(stack.depth, BYTE_STACK_SIZE);
    std::uint8_t b = 0;
    ASSERT_TRUE(stack.pop_byte(b));
    // The top is still the last byte accepted, so the refused EE neither replaced it nor moved the
    // depth.
    EXPECT_EQ(b, static_cast<std::uint8_t>(BYTE_STACK_SIZE - 1));
}

TEST(LzwDecoder, FailedFirstGroupReadGivesMinusFive) {
    DecoderHarness h(SEVEN_41);
    h.os.fail_file_read(1, 5);
    ASSERT_TRUE(h.start(METHOD_LZW).ok);
    // start succeeds even with the failing read set up; the error appears only here, and as the
    // decoder's own code instead of the read's 5.
    EXPECT_EQ(h.decode(7).code, CODE_LZW_NO_GROUP);
}

TEST(LzwDecoder, FailedReadAtTheStartOfALaterGroupGivesMinusFive) {
    DecoderHarness h(pack_raw(TOBEORNOT, 9));
    h.os.limit_file_read(1, 9);  // exactly the first group
    h.os.fail_file_read(2, 6);
    ASSERT_TRUE(h.start(METHOD_LZW).ok);
    // The first nine bytes hold eight codes, one letter each. The ninth code needs the second
    // read, so the failure falls on the next call.
    ASSERT_TRUE(h.decode(8).ok);
    EXPECT_EQ(h.out, to_bytes("TOBEORNO"));
    EXPECT_EQ(h.decode(1).code, CODE_LZW_NO_GROUP);
}

TEST(LzwDecoder, FailedReadInsideAGroupCutsItShortAndDecodingGoesOn) {
    // The first group is stored as 5 bytes (4 codes); a read error ends it
    // there, and the next group is read from the following bytes.
    const Codes head(TOBEORNOT.begin(), TOBEORNOT.begin() + 4);
    const Codes rest(TOBEORNOT.begin() + 4, TOBEORNOT.end());
    Bytes stored = pack_raw(head, 9);
    ASSERT_EQ(stored.size(), 5u);
    const Bytes tail = pack_raw(rest, 9);
    stored.insert(stored.end(), tail.begin(), tail.end());
    DecoderHarness h(stored);
    // The first read stops after 5 bytes and the read for the rest of the group fails. Those 40
    // bits hold four whole codes, and the 4 bits left over are dropped, so the next group starts
    // at the first byte of the tail. The table is kept across the cut, since the later codes refer
    // to entries made before it.
    h.os.limit_file_read(1, 5);
    h.os.fail_file_read(2, 5);
    ASSERT_TRUE(h.start(METHOD_LZW).ok);
    ASSERT_TRUE(h.decode(24).ok);
    EXPECT_EQ(h.out, to_bytes("TOBEORNOTTOBEORTOBEORNOT"));
}

TEST(LzwDecoder, ShortLastGroupAtTheEndOfTheFileDecodes) {
    const Codes codes(TOBEORNOT.begin(), TOBEORNOT.begin() + 12);
    const Bytes stored = pack_lzw_codes(codes);
    // Eight codes fill a group of 9 bytes; the other four need 36 bits, stored in 5 bytes instead
    // of a full 9.
    ASSERT_EQ(stored.size(), 9u + 5u);
    DecoderHarness h(stored);
    ASSERT_TRUE(h.start(METHOD_LZW).ok);
    // Nine single letters plus TO, BE and OR make 15 bytes, which uses up the last code of the
    // short group.
    ASSERT_TRUE(h.decode(15).ok);
    EXPECT_EQ(h.out, to_bytes("TOBEORNOTTOBEOR"));
}

}  // namespace
}  // namespace quillow::test
