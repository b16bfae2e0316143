// The Huffman decoder: tree reading into the 512-node pool and the walk per byte.
#include <gtest/gtest.h>

#include "runtime/program_codes.h"
#include "support/decoder_harness.h"

namespace quillow::test {
namespace {

// Tree: inner root, leaf 41 on bit 0, leaf 42 on bit 1 (19 bits), then the
// data bits 0 1 1 0; the last bit of the third byte stays unread.
const Bytes TWO_LEAVES = {0x50, 0x68, 0x4C};

TEST(HuffmanDecoder, ReadsTheThreeNodeTreeAndItsData) {
    DecoderHarness h(TWO_LEAVES);
    ASSERT_TRUE(h.start(METHOD_HUFFMAN).ok);
    const HuffmanDecoder& d = h.state->huffman;
    EXPECT_EQ(d.next_node, 2);  // three nodes taken
    EXPECT_EQ(d.node_pool[0].kind, HUFFMAN_INNER);
    EXPECT_EQ(d.node_pool[d.node_pool[0].child0].value, 0x41);
    EXPECT_EQ(d.node_pool[d.node_pool[0].child1].value, 0x42);
    ASSERT_TRUE(h.decode(4).ok);
    EXPECT_EQ(h.out, from_hex("41 42 42 41"));
    EXPECT_EQ(h.state->input.bit_mask, 0x02);  // bit 0x01 of the third byte unread
}

TEST(HuffmanDecoder, FirstDataBitFollowsTheTreeInTheSameByte) {
    DecoderHarness h(TWO_LEAVES);
    ASSERT_TRUE(h.start(METHOD_HUFFMAN).ok);
    EXPECT_EQ(h.state->input.bit_mask, 0x20);  // tree ended at the third bit of byte 3
    ASSERT_TRUE(h.decode(1).ok);
    EXPECT_EQ(h.out, from_hex("41"));
    EXPECT_EQ(h.state->input.input_index, 3);  // no new byte taken
}

TEST(HuffmanDecoder, ChunkBoundaryRestartsAtTheRootWithTheNextBit) {
    for (std::uint16_t size : {1, 2, 3}) {
        DecoderHarness h(TWO_LEAVES);
        ASSERT_TRUE(h.start(METHOD_HUFFMAN).ok);
        ASSERT_TRUE(h.decode_all(4, chunks_of(size)).ok);
        EXPECT_EQ(h.out, from_hex("41 42 42 41")) << size;
    }
}

TEST(HuffmanDecoder, SingleLeafTreeReadsNoFurtherBits) {
    // 1, then 5A: 1010 1101 0... = AD 00.
    DecoderHarness h({0xAD, 0x00});
    ASSERT_TRUE(h.start(METHOD_HUFFMAN).ok);
    EXPECT_EQ(h.state->huffman.next_node, 0);
    const std::uint8_t mask = h.state->input.bit_mask;
    const std::uint16_t index = h.state->input.input_index;
    ASSERT_TRUE(h.decode(300 - 212).ok);
    ASSERT_TRUE(h.decode(212).ok);
    EXPECT_EQ(h.out, Bytes(300, 0x5A));
    EXPECT_EQ(h.state->input.bit_mask, mask);
    EXPECT_EQ(h.state->input.input_index, index);
}

TEST(HuffmanDecoder, TreeOfAll256LeavesTakes511Nodes) {
    Bytes data;
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k <= v % 7; ++k) data.push_back(static_cast<std::uint8_t>(v));
    DecoderHarness h(huffman_encode(data));
    ASSERT_TRUE(h.start(METHOD_HUFFMAN).ok);
    EXPECT_EQ(h.state->huffman.next_node, 510);
    ASSERT_TRUE(h.decode_all(data.size(), chunks_of(512)).ok);
    EXPECT_EQ(h.out, data);
}

TEST(HuffmanDecoder, The513thNodeFailsWithMinusOneBeforeItsBitIsRead) {
    // Zero bits describe inner nodes without end: 512 nodes take 512 bits.
    DecoderHarness h(Bytes(100, 0x00));
    const Status s = h.start(METHOD_HUFFMAN);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.code, CODE_TREE_TOO_BIG);
    EXPECT_EQ(h.state->huffman.next_node, 511);
    EXPECT_EQ(h.state->input.input_index, 64);  // exactly 512 bits read
    EXPECT_EQ(h.state->input.bit_mask, 0x01);
}

// Bits most significant first, padded with 0 bits.
Bytes pack_bits(const std::string& bits) {
    Bytes out((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
}

std::string bits_of(std::uint8_t v) {
    std::string s;
    for (int i = 7; i >= 0; --i) s += ((v >> i) & 1) ? '1' : '0';
    return s;
}

TEST(HuffmanDecoder, ChainTree256DeepIsReadAndWalked) {
    // 255 inner nodes, each with the leaf v on bit 0 and the rest on bit 1,
    // ending in the leaf FF: 511 nodes, 256 levels. Leaf v's code is v ones
    // and a zero (FF: 255 ones).
    std::string bits;
    for (int v = 0; v < 255; ++v) {
        bits += "01";
        bits += bits_of(static_cast<std::uint8_t>(v));
    }
    bits += '1';
    bits += bits_of(0xFF);
    const Bytes values = from_hex("00 FE FF 07 FF 00");
    for (std::uint8_t v : values) {
        bits.append(v, '1');
        if (v != 0xFF) bits += '0';
    }
    DecoderHarness h(pack_bits(bits));
    ASSERT_TRUE(h.start(METHOD_HUFFMAN).ok);
    EXPECT_EQ(h.state->huffman.next_node, 510);
    ASSERT_TRUE(h.decode_all(values.size(), chunks_of(4)).ok);
    EXPECT_EQ(h.out, values);
}

TEST(HuffmanDecoder, ReadErrorInTheTreePassesItsCode) {
    DecoderHarness h(TWO_LEAVES);
    h.os.limit_file_read(1, 2);  // the tree's last byte is in the next read
    h.os.fail_file_read(2, 6);
    EXPECT_EQ(h.start(METHOD_HUFFMAN).code, 6);
}

TEST(HuffmanDecoder, ReadErrorInTheDataPassesItsCodeKeepingTheBytesWritten) {
    DecoderHarness h(TWO_LEAVES);
    h.os.fail_file_read(2, 5);  // the fifth byte needs a bit of a fourth stored byte
    ASSERT_TRUE(h.start(METHOD_HUFFMAN).ok);
    std::uint8_t buffer[6] = {};
    EXPECT_EQ(decode_bytes(*h.state, METHOD_HUFFMAN, buffer, 6).code, 5);
    EXPECT_EQ(Bytes(buffer, buffer + 4), from_hex("41 42 42 41"));
}

}  // namespace
}  // namespace quillow::test
