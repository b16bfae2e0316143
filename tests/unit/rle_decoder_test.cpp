// The RLE90 decoder: each row is stored bytes, the sizes of the decode
// calls, and the expanded bytes.
#include <gtest/gtest.h>

#include "support/decoder_harness.h"

namespace quillow::test {
namespace {

// Stored bytes written as hex go through a DecoderHarness, which is started for RLE90 and then
// asked for expanded bytes in calls of chosen sizes. Decoder state lives on between calls, so a
// run cut short by one call goes on in the next, and the harness gathers the output of them all.
// Read faults are set before the start, so that they meet the first reads of the stream.
struct RleCase {
    const char* what;
    const char* stored;
    std::vector<std::uint16_t> calls;
    Bytes expected;
};

TEST(RleDecoder, ExpandsTheTableOfSequences) {
    const std::vector<RleCase> cases = {
        {"run of four", "41 90 04", {4}, Bytes(4, 0x41)},
        {"count 1 adds nothing", "41 90 01 42", {2}, {0x41, 0x42}},
        {"count 2 adds one", "41 90 02", {2}, {0x41, 0x41}},
        {"90 00 is a literal 90 and the last byte", "90 00 90 03", {3}, Bytes(3, 0x90)},
        {"second run repeats the same byte", "41 90 03 90 03", {5}, Bytes(5, 0x41)},
        {"run at the start repeats 00", "90 03", {2}, {0x00, 0x00}},
        {"count 255", "41 90 FF", {255}, Bytes(255, 0x41)},
        {"run cut by the chunk and resumed", "41 90 05", {3, 2}, Bytes(5, 0x41)},
        {"run split over many one-byte calls", "42 90 04 43", {1, 1, 1, 1, 1}, {0x42, 0x42, 0x42, 0x42, 0x43}},
        {"literal bytes other than 90", "00 FF 8F 91", {4}, {0x00, 0xFF, 0x8F, 0x91}},
    };
    for (const RleCase& c : cases) {
        // A fresh harness for each row keeps the last byte and the pending count of one row out of
        // the next.
        DecoderHarness h(from_hex(c.stored));
        ASSERT_TRUE(h.start(METHOD_RLE90).ok);
        for (std::uint16_t n : c.calls) ASSERT_TRUE(h.decode(n).ok) << c.what;
        EXPECT_EQ(h.out, c.expected) << c.what;
    }
}

TEST(RleDecoder, RestOfARunWaitsAndIsWrittenBeforeAnyRead) {
    DecoderHarness h(from_hex("41 90 05 42"));
    ASSERT_TRUE(h.start(METHOD_RLE90).ok);
    ASSERT_TRUE(h.decode(3).ok);
    // The count includes the byte already written: 5 in all, 3 delivered, 2 owed.
    EXPECT_EQ(h.state->rle.repeat_pending, 2);
    const std::uint16_t index = h.state->input.input_index;
    ASSERT_TRUE(h.decode(2).ok);
    // An unmoved index proves the two bytes came from the pending count and that 42 is still
    // unread.
    EXPECT_EQ(h.state->input.input_index, index);  // nothing read
    EXPECT_EQ(h.out, Bytes(5, 0x41));
}

TEST(RleDecoder, RunEndingAtTheChunkEndLeavesNothingPending) {
    DecoderHarness h(from_hex("41 90 03 42"));
    ASSERT_TRUE(h.start(METHOD_RLE90).ok);
    ASSERT_TRUE(h.decode(3).ok);
    // Count 3 is the literal and two more, which fills the call exactly.
    EXPECT_EQ(h.state->rle.repeat_pending, 0);
    ASSERT_TRUE(h.decode(1).ok);
    EXPECT_EQ(h.out, from_hex("41 41 41 42"));
}

TEST(RleDecoder, ReadErrorFailsAtOnceKeepingTheBytesWritten) {
    DecoderHarness h(from_hex("41 42"));
    // The first read delivers only 41, so the failure strikes when the second byte is wanted.
    h.os.limit_file_read(1, 1);
    h.os.fail_file_read(2, 5);
    ASSERT_TRUE(h.start(METHOD_RLE90).ok);
    std::uint8_t buffer[4] = {0, 0, 0, 0};
    // Decoding into the test's own buffer lets it look at what was written before the failure.
    const Status s = decode_bytes(*h.state, METHOD_RLE90, buffer, 4);
    EXPECT_EQ(s.code, 5);
    EXPECT_EQ(buffer[0], 0x41);
}

TEST(RleDecoder, ReadErrorOnTheCountByteFails) {
    DecoderHarness h(from_hex("41 90 04"));
    // The first read ends just after the escape, so fetching its count is what fails.
    h.os.limit_file_read(1, 2);
    h.os.fail_file_read(2, 6);
    ASSERT_TRUE(h.start(METHOD_RLE90).ok);
    EXPECT_EQ(h.decode(4).code, 6);
}

}  // namespace
}  // namespace quillow::test
