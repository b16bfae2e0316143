/*
 * Writes numbers and dates into byte fields and does simple counting, comparing and copying on
 * runs of bytes. Digits are produced from the right, so a value too wide for its field loses its
 * high digits without notice. The decimal writers build on one another, down to a division done in
 * 16-bit halves. A width or count of zero or less touches no byte.
 */
#include "runtime/format.h"

namespace quillow {

void format_hex(std::uint16_t value, std::uint8_t* field, std::int16_t width) {
    for (std::int16_t place = static_cast<std::int16_t>(width - 1); place >= 0; --place) {
        std::uint8_t c = static_cast<std::uint8_t>(0x30 + (value & 0x0F));
        // Values 10 to 15 land just after '9', and 7 more reaches the letters: 10 gives 3Ah, then
        // 41h, 'A'.
        if (c > 0x39) c = static_cast<std::uint8_t>(c + 7);
        field[place] = c;
        value = static_cast<std::uint16_t>(value >> 4);
    }
}

void format_decimal(std::uint32_t value, std::uint8_t* field, std::int16_t width) {
    for (std::int16_t place = static_cast<std::int16_t>(width - 1); place >= 0; --place) {
        const Quotient q = divide_32_by_16(value, 10);
        field[place] = static_cast<std::uint8_t>(0x30 + q.remainder);
        value = q.quotient;
    }
}

void format_decimal_blank(std::uint32_t value, std::uint8_t* field, std::int16_t width) {
    format_decimal(value, field, width);
    // Stopping before the last place keeps one digit, so 0 in width 3 becomes two blanks and "0".
    for (std::int16_t place = 0; place < width - 1 && field[place] == '0'; ++place) field[place] = BLANK;
}

void format_date(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t* place) {
    format_decimal_blank(month, place, 2);
    place[2] = '/';
    format_decimal(day, place + 3, 2);
    place[5] = '/';
    format_decimal(year, place + 6, 4);
}

Quotient divide_32_by_16(std::uint32_t dividend, std::uint16_t divisor) {
    const std::uint32_t high = dividend >> 16;
    // This remainder is below the divisor, so the second quotient fits in 16 bits: 100000 / 10 has
    // high 1, partial 1 and low_part 100000, giving 10000 remainder 0. The divisor must not be 0.
    const std::uint32_t partial = high % divisor;
    const std::uint32_t low_part = (partial << 16) | (dividend & 0xFFFFu);
    return {((high / divisor) << 16) | (low_part / divisor), static_cast<std::uint16_t>(low_part % divisor)};
}

std::int16_t text_length(const std::uint8_t* text) {
    std::int16_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

bool compare_bytes(const std::uint8_t* a, const std::uint8_t* b, std::int16_t count) {
    for (std::int16_t i = 0; i < count; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

void fill_bytes(std::uint8_t* run, std::int16_t count, std::uint8_t value) {
    for (std::int16_t i = 0; i < count; ++i) run[i] = value;
}

// Copies from the lowest index up, so a destination that overlaps source must not start above it.
void copy_bytes(const std::uint8_t* source, std::uint8_t* destination, std::int16_t count) {
    for (std::int16_t i = 0; i < count; ++i) destination[i] = source[i];
}

void upper_case(std::uint8_t* run, std::int16_t count) {
    for (std::int16_t i = 0; i < count; ++i)
        if (run[i] >= 'a' && run[i] <= 'z') run[i] = static_cast<std::uint8_t>(run[i] & ~0x20);
}

std::int16_t trimmed_length(const std::uint8_t* run, std::int16_t count, std::uint8_t c) {
    while (count > 0 && run[count - 1] == c) --count;
    return count;
}

}  // namespace quillow
