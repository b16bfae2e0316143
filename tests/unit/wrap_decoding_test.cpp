// The codes quillow-wrap reads and writes: CRC-16/XMODEM (its check value),
// BinHex 4.0 text decoded in any pieces, BinHex's run-length coding at its
// edges, and Macintosh dates from local times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/seeded_random.h"
#include "wrap/binhex_text.h"
#include "wrap/ccitt_crc.h"
#include "wrap/mac_time.h"

namespace quillow::test {
namespace {

class Collect final : public ByteSink {
public:
    void take(const std::uint8_t* bytes, std::uint32_t count) override { got.insert(got.end(), bytes, bytes + count); }
    Bytes got;
};

// Bytes as BinHex characters: six bits a character, the first bit first.
std::string six_bit_text(const Bytes& coded) {
    static const char alphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string text;
    unsigned bits = 0, count = 0;
    for (std::uint8_t b : coded) {
        bits = bits << 8 | b;
        count += 8;
        while (count >= 6) text += alphabet[(bits >> (count -= 6)) & 63];
    }
    if (count > 0) text += alphabet[(bits << (6 - count)) & 63];
    return text;
}

Collect decode_pieces(const std::string& file, const std::vector<std::size_t>& cuts, BinHexText& text) {
    Collect out;
    binhex_text_start(text);
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        binhex_text_decode(text, reinterpret_cast<const std::uint8_t*>(file.data()) + at,
                           static_cast<std::uint32_t>(cut - at), out);
        at = cut;
    }
    binhex_text_decode(text, reinterpret_cast<const std::uint8_t*>(file.data()) + at,
                       static_cast<std::uint32_t>(file.size() - at), out);
    return out;
}

// Eight bytes a step against one a step: every length around the step, every start.
TEST(CcittCrc, SlicesAgreeWithTheByteForm) {
    SeededRandom random(1021);
    Bytes text(300);
    for (std::uint8_t& b : text) b = static_cast<std::uint8_t>(random.next());
    for (std::uint32_t start = 0; start < 9; ++start)
        for (std::uint32_t length = 0; start + length <= text.size(); ++length)
            ASSERT_EQ(ccitt_crc_update(0x1D0F, text.data() + start, length),
                      ccitt_crc_update_bytewise(0x1D0F, text.data() + start, length))
                << start << " " << length;
}

TEST(CcittCrc, CheckValueAndPieces) {
    const std::string digits = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(digits.data());
    EXPECT_EQ(ccitt_crc_update(0, p, 9), 0x31C3);  // CRC-16/XMODEM's published check value
    EXPECT_EQ(ccitt_crc_update(ccitt_crc_update(0, p, 4), p + 4, 5), 0x31C3);
    EXPECT_EQ(ccitt_crc_update(0x1234, p, 0), 0x1234);
    const std::uint8_t one = 1;
    EXPECT_EQ(ccitt_crc_update(0, &one, 1), 0x1021);
}

// The 8-bit stream behind the characters, and what undoing the run-length
// coding makes of it.
TEST(BinHexText, RunLengthCodingAtItsEdges) {
    struct Row {
        Bytes coded;
        Bytes decoded;
        const char* shows;
    };
    const std::vector<Row> rows = {
        {{0x41, 0x90, 0x00}, {0x41, 0x90}, "90h 00h is a 90h byte"},
        {{0x41, 0x90, 0x04}, {0x41, 0x41, 0x41, 0x41}, "a count gives that many copies in all"},
        {{0x41, 0x90, 0x01}, {0x41}, "a count of 1 adds nothing"},
        {{0x90, 0x00, 0x90, 0x03}, {0x90, 0x90, 0x90}, "a run of the 90h byte itself"},
        {{0x41, 0x90, 0x03, 0x90, 0x02}, {0x41, 0x41, 0x41, 0x41}, "a run after a run repeats the same byte"},
        {{0x42, 0x90, 0xFF}, Bytes(255, 0x42), "the longest run"},
    };
    for (const Row& row : rows) {
        const std::string file = std::string(BINHEX_TAG) + "\r\n:" + six_bit_text(row.coded) + ":";
        BinHexText text;
        EXPECT_EQ(decode_pieces(file, {}, text).got, row.decoded) << row.shows;
        EXPECT_EQ(text.problem, BinHexTextProblem::none) << row.shows;
    }
    BinHexText text;
    decode_pieces(std::string(BINHEX_TAG) + "\n:" + six_bit_text({0x90, 0x05}) + ":", {}, text);
    EXPECT_EQ(text.problem, BinHexTextProblem::run_first);
}

// Mail headers before the tag line, white space anywhere in the text, and
// any cut of the file into pieces: always the same bytes.
TEST(BinHexText, AnyPiecesGiveTheSameBytes) {
    Bytes coded;
    for (int i = 0; i < 3000; ++i) coded.push_back(static_cast<std::uint8_t>(i % 7 == 1 ? 0x90 : i * 31 % 0x90));
    for (std::size_t i = 2; i < coded.size(); i += 7) coded[i] = static_cast<std::uint8_t>(i % 5);  // counts after each 90h
    std::string body = six_bit_text(coded);
    for (std::size_t at = 64; at < body.size(); at += 65) body.insert(at, at % 2 ? "\r\n" : "\n");
    const std::string file = "From: someone\n(This file must be\n" + std::string(BINHEX_TAG) + "\n\n:" + body + ":\ntrailer";
    BinHexText text;
    const Bytes whole = decode_pieces(file, {}, text).got;
    EXPECT_EQ(text.problem, BinHexTextProblem::none);
    EXPECT_EQ(text.phase, BinHexText::Phase::done);
    ASSERT_GT(whole.size(), 2000u);
    SeededRandom random(22);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = random.below(std::size_t{40}); at < file.size(); at += 1 + random.below(std::size_t{round < 5 ? 2u : 300u}))
            cuts.push_back(at);
        EXPECT_EQ(decode_pieces(file, cuts, text).got, whole) << "round " << round;
    }
}

TEST(BinHexText, ByteOutsideTheAlphabetStopsWithItsOffset) {
    const std::string file = std::string(BINHEX_TAG) + "\n:" + six_bit_text(to_bytes("abc")) + "~" + "!!!!:";
    BinHexText text;
    decode_pieces(file, {}, text);
    EXPECT_EQ(text.problem, BinHexTextProblem::bad_character);
    EXPECT_EQ(text.problem_byte, '~');
    EXPECT_EQ(text.problem_offset, file.find('~'));
}

TEST(MacTime, LocalTimesAsMacintoshDates) {
    struct Row {
        LocalTime time;
        std::uint32_t seconds;
    };
    const std::vector<Row> rows = {
        {{1904, 1, 1, 0, 0, 0}, 0u},
        {{1903, 12, 31, 23, 59, 59}, 0u},            // before the first date: the first
        {{1970, 1, 1, 0, 0, 0}, 2082844800u},
        {{1984, 1, 24, 12, 0, 0}, 2526638400u},
        {{2000, 2, 29, 23, 59, 59}, 3034713599u},    // a leap day of a century year
        {{2040, 2, 6, 6, 28, 15}, 0xFFFFFFFFu},      // the last date the field holds
        {{2040, 2, 6, 6, 28, 16}, 0xFFFFFFFFu},      // after it: the last
    };
    for (const Row& row : rows)
        EXPECT_EQ(mac_seconds(row.time), row.seconds) << row.time.year << "-" << row.time.month << "-" << row.time.day;
}

}  // namespace
}  // namespace quillow::test
