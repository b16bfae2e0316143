// The archive input buffer, the bit reader and the decoder entry points.
#include <gtest/gtest.h>

#include "decoders/decoder.h"
#include "runtime/program_codes.h"
#include "support/decoder_harness.h"

namespace quillow::test {
namespace {

// Byte i is 7i + 1 modulo 256, so neighbouring bytes differ and a read from the wrong offset
// shows.
Bytes counting_bytes(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

// EXPECT, because gtest's ASSERT macros need a function returning void; after a failed read the
// value is still returned.
std::uint8_t byte_ok(ArchiveInput& in) {
    const Result<std::uint8_t> r = read_byte(in);
    EXPECT_TRUE(r.ok);
    return r.value;
}

TEST(ArchiveInput, AtEndOfFileRepeatsFirstByteOfLastBlockWithoutFailing) {
    const Bytes data = counting_bytes(600);  // one block of 512, one of 88
    DecoderHarness h(data);
    ASSERT_TRUE(h.start(METHOD_RLE90).ok);
    ArchiveInput& in = h.state->input;
    for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(byte_ok(in), data[i]) << i;
    EXPECT_EQ(h.os.file_reads, 2);
    // The last block began at offset 512. Three calls add three empty reads to the two that loaded
    // data, making five.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(byte_ok(in), data[512]);
    EXPECT_EQ(h.os.file_reads, 5);  // every call past the end reads again
}

TEST(ArchiveInput, AtEndOfFileNeverFilledHandsOutZero) {
    DecoderHarness h({});
    ASSERT_TRUE(h.start(METHOD_LZW).ok);
    // No block ever reached the buffer of this empty archive, yet the read must still report
    // success.
    EXPECT_EQ(byte_ok(h.state->input), 0);
    EXPECT_EQ(byte_ok(h.state->input), 0);
}

TEST(ArchiveInput, FirstByteAfterStartDecoderComesFromTheArchive) {
    const Bytes data = counting_bytes(1024);
    DecoderHarness h(data);
    ASSERT_TRUE(h.start(METHOD_RLE90).ok);
    EXPECT_EQ(byte_ok(h.state->input), data[0]);  // the buffer now holds bytes 0..511
    ASSERT_TRUE(h.start(METHOD_LZW).ok);
    // Starting again drops the 511 unread bytes but not the file position: the next byte is
    // data[512], which is 1, where a kept buffer would give data[1], which is 8.
    EXPECT_EQ(byte_ok(h.state->input), data[512]);
    EXPECT_EQ(h.os.file_reads, 2);
}

TEST(ArchiveInput, BlockEndingExactlyAtItsLastByteStartsANewRead) {
    const Bytes data = counting_bytes(520);
    DecoderHarness h(data);
    ASSERT_TRUE(h.start(METHOD_RLE90).ok);
    for (int i = 0; i < 512; ++i) (void)byte_ok(h.state->input);
    // Taking the 512th byte must not refill early; the second read waits for the 513th call.
    EXPECT_EQ(h.os.file_reads, 1);
    EXPECT_EQ(byte_ok(h.state->input), data[512]);
    EXPECT_EQ(h.os.file_reads, 2);
}

TEST(ArchiveInput, FailedRefillPassesTheCodeAndKeepsTheBuffer) {
    DecoderHarness h({0x11, 0x22});
    h.os.fail_file_read(1, 5);
    // Succeeds although the first file read is set to fail, so starting must not read the archive
    // itself.
    ASSERT_TRUE(h.start(METHOD_RLE90).ok);
    const Result<std::uint8_t> r = read_byte(h.state->input);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(h.state->input.input_count, 0);
    EXPECT_EQ(h.state->input.input_index, 0);
    EXPECT_EQ(byte_ok(h.state->input), 0x11);  // the next call reads again
}

TEST(ArchiveInput, BitsComeMostSignificantFirst) {
    DecoderHarness h({0xA5});
    ASSERT_TRUE(h.start(METHOD_STORED).ok);
    ArchiveInput& in = h.state->input;
    // An empty mask makes the next read_bit fetch a fresh byte, here A5, or 10100101.
    in.bit_mask = 0;
    std::vector<int> bits;
    for (int i = 0; i < 8; ++i) bits.push_back(read_bit(in).value);
    EXPECT_EQ(bits, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}));
}

TEST(ArchiveInput, BitByteCrossesAByteBoundary) {
    DecoderHarness h({0xA5, 0x3C});
    ASSERT_TRUE(h.start(METHOD_STORED).ok);
    ArchiveInput& in = h.state->input;
    in.bit_mask = 0;
    for (int i = 0; i < 3; ++i) (void)read_bit(in);
    // 00101 (last five bits of A5), then 001 (first three of 3C).
    const Result<std::uint8_t> v = read_bit_byte(in);
    ASSERT_TRUE(v.ok);
    // Earlier bits take the high places: 00101 then 001 gives 00101001, which is 0x29.
    EXPECT_EQ(v.value, 0x29);
}

TEST(ArchiveInput, FailedBitReadLeavesTheMaskEmpty) {
    DecoderHarness h({0x80});
    h.os.fail_file_read(1, 6);
    ASSERT_TRUE(h.start(METHOD_STORED).ok);
    ArchiveInput& in = h.state->input;
    in.bit_mask = 0;
    const Result<std::uint8_t> r = read_bit(in);
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(in.bit_mask, 0);
    // With the mask still empty the retry fetches the byte again and gets the top bit of 0x80; an
    // advanced mask would test a byte that was never loaded.
    EXPECT_EQ(read_bit(in).value, 1);
}

TEST(DecoderEntry, StoredReadsStraightFromTheArchive) {
    const Bytes data = counting_bytes(300);
    DecoderHarness h(data);
    ASSERT_TRUE(h.start(METHOD_STORED).ok);
    ASSERT_TRUE(h.decode(200).ok);
    ASSERT_TRUE(h.decode(100).ok);
    // The second call must continue at byte 200, where the first stopped.
    EXPECT_EQ(h.out, data);
    EXPECT_EQ(h.os.file_reads, 2);  // one read per call, no buffering
    EXPECT_EQ(h.state->input.input_count, 0);
}

TEST(DecoderEntry, StoredForkEndingEarlyFailsWithMinusOne) {
    DecoderHarness h(counting_bytes(10));
    ASSERT_TRUE(h.start(METHOD_STORED).ok);
    // Asking for 11 of 10 bytes is an error here, unlike read_byte, which keeps handing out bytes
    // past the end.
    EXPECT_EQ(h.decode(11).code, CODE_STORED_FORK_SHORT);
}

TEST(DecoderEntry, StoredReadErrorPassesItsCode) {
    DecoderHarness h(counting_bytes(10));
    h.os.fail_file_read(1, 5);
    ASSERT_TRUE(h.start(METHOD_STORED).ok);
    EXPECT_EQ(h.decode(10).code, 5);
}

TEST(DecoderEntry, UnknownMethodFailsWithMinusTwoReadingNothing) {
    for (const std::uint8_t method : {std::uint8_t{4}, std::uint8_t{255}}) {
        DecoderHarness h(counting_bytes(10));
        const Status s = h.start(method);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.code, CODE_BAD_METHOD);
        EXPECT_EQ(h.os.file_reads, 0);
        // A decode after the refused start must report the same code and still leave the archive
        // unread.
        EXPECT_EQ(h.decode(1).code, CODE_BAD_METHOD);
        EXPECT_EQ(h.os.file_reads, 0);
    }
}

}  // namespace
}  // namespace quillow::test
