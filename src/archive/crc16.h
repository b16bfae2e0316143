// CRC-16/ARC (reflected polynomial A001h, start 0, no final exclusive-or):
// guards every subfile header and every expanded fork.
#pragma once

#include <array>
#include <cstdint>

namespace quillow {

// Entry i is the remainder of the single byte i; computed at compile time.
inline constexpr std::array<std::uint16_t, 256> crc16_table = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}();

// One lookup, one shift and two exclusive-ors per byte; callers may feed a
// text in pieces.
inline std::uint16_t crc16_update(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ crc16_table[(crc ^ bytes[i]) & 0xFFu]);
    return crc;
}

}  // namespace quillow
