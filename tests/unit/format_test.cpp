// Fixed-column formatting, the byte runs, the 32-by-16 division, CRC-16 and
// the Macintosh date conversion.
#include <gtest/gtest.h>

#include <string>

#include "archive/crc16.h"
#include "listing/mac_date.h"
#include "runtime/format.h"

namespace quillow {
namespace {

// Compares the formatting, byte-run, division, CRC and date routines with literal results or with
// a second calculation made in the test. The field helper writes from index 1 of a 12-byte string
// of '#', so a byte put outside the field shows as a lost '#'; widths must stay at 11 or below to
// fit. The date tests pass the seconds as four bytes, high byte first, once for chosen boundaries
// and once for every day of the 32-bit range.
std::string field_text(void (*format)(std::uint32_t, std::uint8_t*, std::int16_t), std::uint32_t value, int width) {
    std::string s(12, '#');
    format(value, reinterpret_cast<std::uint8_t*>(s.data()) + 1, static_cast<std::int16_t>(width));
    return s;
}

TEST(FormatTest, NumbersInFixedFields) {
    // Both forms keep the low digits when a number is too wide: 123 in width 2 gives 23. The blank
    // form cuts before it pads, so 1'000'007 in width 6 becomes 7 after five blanks, and 1'000'000
    // a single 0. Width 0 writes nothing.
    const struct {
        void (*format)(std::uint32_t, std::uint8_t*, std::int16_t);
        std::uint32_t value;
        int width;
        std::string shown;  // the field with one guard byte before it and the rest after it
    } cases[] = {
        {format_decimal, 7, 2, "#07#########"},
        {format_decimal, 1988, 4, "#1988#######"},
        {format_decimal, 123, 2, "#23#########"},
        {format_decimal, 5, 0, "############"},
        {format_decimal_blank, 0, 6, "#     0#####"},
        {format_decimal_blank, 42, 6, "#    42#####"},
        {format_decimal_blank, 999'999, 6, "#999999#####"},
        {format_decimal_blank, 1'000'000, 6, "#     0#####"},
        {format_decimal_blank, 1'234'567, 6, "#234567#####"},
        {format_decimal_blank, 1'000'007, 6, "#     7#####"},
        {format_decimal_blank, 4'294'967'295u, 10, "#4294967295#"},
        {format_decimal_blank, 3, 2, "# 3#########"},
    };
    for (const auto& c : cases) EXPECT_EQ(field_text(c.format, c.value, c.width), c.shown) << c.value;
}

TEST(FormatTest, HexAndDates) {
    std::string s(6, '#');
    auto* p = reinterpret_cast<std::uint8_t*>(s.data());
    format_hex(0, p + 1, 4);
    EXPECT_EQ(s, "#0000#");
    format_hex(0xFFFE, p + 1, 4);
    EXPECT_EQ(s, "#FFFE#");
    // The string is not reset between calls. Width 2 writes only the low digits FE at indexes 1
    // and 2; the second FE is left from the call before.
    format_hex(0xFFFE, p + 1, 2);
    EXPECT_EQ(s, "#FEFE#");
    format_hex(0x0A1B, p + 1, 4);
    EXPECT_EQ(s, "#0A1B#");

    std::string d(10, '#');
    // The month is padded with a blank and the day with a zero. The ten bytes are filled exactly,
    // so there is no guard byte here.
    format_date(1988, 3, 5, reinterpret_cast<std::uint8_t*>(d.data()));
    EXPECT_EQ(d, " 3/05/1988");
    format_date(1988, 12, 31, reinterpret_cast<std::uint8_t*>(d.data()));
    EXPECT_EQ(d, "12/31/1988");
}

TEST(FormatTest, ByteRuns) {
    const std::uint8_t blanks[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(trimmed_length(blanks, 64, BLANK), 0);
    const std::uint8_t ab[] = {'A', 'B', ' ', ' ', ' '};
    EXPECT_EQ(trimmed_length(ab, 5, BLANK), 2);
    // Only the run at the end is trimmed: the blank between A and B counts, giving 3.
    const std::uint8_t inner[] = {'A', ' ', 'B', ' '};
    EXPECT_EQ(trimmed_length(inner, 4, BLANK), 3);
    EXPECT_EQ(trimmed_length(ab, 0, BLANK), 0);
    // With nothing to scan the length comes back as it was given, even a negative one.
    EXPECT_EQ(trimmed_length(ab, -3, BLANK), -3);

    // '`' and '{' stand just before 'a' and just after 'z' in ASCII, so they catch a range that is
    // one too wide. The bytes from 80h up must pass through unchanged.
    std::uint8_t text[] = {'a', 'z', '{', '`', '0', '!', 0x80, 0xE1, 'm', 'Q'};
    upper_case(text, sizeof text);
    const std::uint8_t upper[] = {'A', 'Z', '{', '`', '0', '!', 0x80, 0xE1, 'M', 'Q'};
    EXPECT_TRUE(compare_bytes(text, upper, sizeof text));
    EXPECT_FALSE(compare_bytes(text, upper + 1, 1));

    const std::uint8_t with_nul[] = {'C', ':', '\\', 'X', 0, 'Y'};
    EXPECT_EQ(text_length(with_nul), 4);
}

TEST(FormatTest, DivisionOf32By16) {
    // 0xFFFFFFFF by 1 needs a quotient wider than 16 bits. 86'400 by 21600 is exactly 4, while
    // 86'399 gives 3 with remainder 21599.
    for (std::uint32_t dividend : {0u, 1u, 86'399u, 86'400u, 0xFFFFFFFFu, 0x12345678u, 4'294'944'000u})
        for (std::uint16_t divisor : {1, 4, 10, 365, 21600, 65535}) {
            const Quotient q = divide_32_by_16(dividend, divisor);
            EXPECT_EQ(q.quotient, dividend / divisor);
            EXPECT_EQ(q.remainder, dividend % divisor);
        }
}

TEST(Crc16Test, KnownValuesAndPieces) {
    EXPECT_EQ(crc16_table[0], 0x0000);
    EXPECT_EQ(crc16_table[1], 0xC0C1);
    EXPECT_EQ(crc16_table[2], 0xC181);
    EXPECT_EQ(crc16_table[3], 0x0140);
    EXPECT_EQ(crc16_table[128], 0xA001);
    EXPECT_EQ(crc16_table[255], 0x4040);
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // BB3D is the well-known check value of this CRC for the digits 1 to 9, starting from 0.
    EXPECT_EQ(crc16_update(0, digits, 9), 0xBB3D);
    EXPECT_EQ(crc16_update(0x1234, digits, 0), 0x1234);
    const std::uint8_t zero = 0, one = 1;
    EXPECT_EQ(crc16_update(0, &zero, 1), 0);
    EXPECT_EQ(crc16_update(0, &one, 1), 0xC0C1);
    // Splits 0 and 9 make one piece empty, so the running value must carry over unchanged there
    // too.
    for (std::uint32_t split = 0; split <= 9; ++split)
        EXPECT_EQ(crc16_update(crc16_update(0, digits, split), digits + split, 9 - split), 0xBB3D);
}

TEST(MacDateTest, SecondsSince1904) {
    const struct {
        std::uint32_t seconds;
        CalendarDate date;
    } cases[] = {
        {0, {1904, 1, 1}},
        {86'399, {1904, 1, 1}},
        {86'400, {1904, 1, 2}},
        {5'097'600, {1904, 2, 29}},
        {5'184'000, {1904, 3, 1}},
        {31'536'000, {1904, 12, 31}},
        {31'622'400, {1905, 1, 1}},
        {63'072'000, {1905, 12, 31}},
        {126'144'000, {1907, 12, 31}},
        {126'230'400, {1908, 1, 1}},
        {2'655'936'000u, {1988, 2, 29}},
        {3'034'627'200u, {2000, 2, 29}},
        {3'034'713'600u, {2000, 3, 1}},
        {4'294'967'295u, {2040, 2, 6}},
    };
    for (const auto& c : cases) {
        const std::uint8_t field[4] = {static_cast<std::uint8_t>(c.seconds >> 24),
                                       static_cast<std::uint8_t>(c.seconds >> 16),
                                       static_cast<std::uint8_t>(c.seconds >> 8), static_cast<std::uint8_t>(c.seconds)};
        const CalendarDate d = mac_seconds_to_date(field);
        EXPECT_EQ(d.year, c.date.year) << c.seconds;
        EXPECT_EQ(d.month, c.date.month) << c.seconds;
        EXPECT_EQ(d.day, c.date.day) << c.seconds;
    }
}

TEST(MacDateTest, EveryDayAgreesWithTheCalendar) {
    // Day by day from 1904 to the end of the range, against a plain count.
    int year = 1904, month = 1, day = 1;
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Each probe is at noon, so the time of day has to be dropped. The counter has 64 bits because
    // a 32-bit one would wrap past the limit and never end the loop.
    for (std::uint64_t s = 43'200; s <= 0xFFFFFFFFu; s += 86'400) {
        const std::uint32_t v = static_cast<std::uint32_t>(s);
        const std::uint8_t field[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                       static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
        const CalendarDate d = mac_seconds_to_date(field);
        ASSERT_EQ(d.year, year) << s;
        ASSERT_EQ(d.month, month) << s;
        ASSERT_EQ(d.day, day) << s;
        // Division by 4 is enough as a leap rule here: the range ends in 2040, and 2000, the only
        // century year in it, is a leap year.
        const int length = (month == 2 && year % 4 == 0) ? 29 : lengths[month - 1];
        if (++day > length) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
}

}  // namespace
}  // namespace quillow
