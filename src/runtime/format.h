// Fixed-column number formatting and the byte-run operations on fixed,
// blank-padded fields. Nothing here allocates or terminates its output.
#pragma once

#include <cstdint>

namespace quillow {

inline constexpr std::uint8_t BLANK = 0x20;

void format_hex(std::uint16_t value, std::uint8_t* field, std::int16_t width);
void format_decimal(std::uint32_t value, std::uint8_t* field, std::int16_t width);
void format_decimal_blank(std::uint32_t value, std::uint8_t* field, std::int16_t width);
// month blank-padded, "/", day zero-padded, "/", four-digit year: 10 characters.
void format_date(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t* place);

struct Quotient {
    std::uint32_t quotient;
    std::uint16_t remainder;
};
Quotient divide_32_by_16(std::uint32_t dividend, std::uint16_t divisor);

std::int16_t text_length(const std::uint8_t* text);
bool compare_bytes(const std::uint8_t* a, const std::uint8_t* b, std::int16_t count);
void fill_bytes(std::uint8_t* run, std::int16_t count, std::uint8_t value);
void copy_bytes(const std::uint8_t* source, std::uint8_t* destination, std::int16_t count);
void upper_case(std::uint8_t* run, std::int16_t count);
std::int16_t trimmed_length(const std::uint8_t* run, std::int16_t count, std::uint8_t c);

// Big-endian fields of the archive and of MacBinary headers.
constexpr std::uint16_t read_be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
constexpr std::uint32_t read_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
constexpr void write_be16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
constexpr void write_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace quillow
