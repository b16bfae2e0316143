// CRC-16/ARC eight bytes a step against the byte-at-a-time table walk and
// the bit-by-bit definition (the archive builder's): every length, every
// alignment, texts fed in pieces.
#include <gtest/gtest.h>

#include "archive/crc16.h"
#include "support/archive_builder.h"
#include "support/sample_data.h"
#include "support/seeded_random.h"

namespace quillow::test {
namespace {

TEST(Crc16, SlicesAreTheRemaindersOfAByteAndZeroBytes) {
    for (std::size_t k = 0; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i) {
            Bytes text(k + 1, 0);
            text[0] = static_cast<std::uint8_t>(i);
            ASSERT_EQ(crc16_slices[k][i], crc16(text)) << "slice " << k << " byte " << i;
        }
}

TEST(Crc16, EveryLengthAndAlignmentAsTheBitwiseDefinition) {
    const Bytes data = random_bytes(600, 42);
    for (std::size_t start = 0; start < 9; ++start)
        for (std::size_t length = 0; start + length <= data.size(); ++length) {
            const Bytes part(data.begin() + static_cast<std::ptrdiff_t>(start),
                             data.begin() + static_cast<std::ptrdiff_t>(start + length));
            const auto count = static_cast<std::uint32_t>(length);
            ASSERT_EQ(crc16_update(0, data.data() + start, count), crc16(part)) << start << "+" << length;
            ASSERT_EQ(crc16_update(0x1D0F, data.data() + start, count),
                      crc16_update_bytewise(0x1D0F, data.data() + start, count));
        }
}

TEST(Crc16, PiecesOfEverySizeGiveTheWholeTextsCrc) {
    const Bytes data = sample_text(100000, 8);
    const std::uint16_t whole = crc16(data);
    SeededRandom random(2);
    for (int round = 0; round < 20; ++round) {
        std::uint16_t crc = 0;
        for (std::size_t at = 0; at < data.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + random.below(700), data.size() - at);
            crc = crc16_update(crc, data.data() + at, static_cast<std::uint32_t>(piece));
            at += piece;
        }
        ASSERT_EQ(crc, whole) << "round " << round;
    }
}

}  // namespace
}  // namespace quillow::test
