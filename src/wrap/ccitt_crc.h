// CRC-16/XMODEM (polynomial 1021h, start 0, not reflected, no final
// exclusive-or): the CRC of BinHex 4.0's header and forks and of the
// MacBinary II header. The archive's own CRC-16 is another one
// (archive/crc16.h).
#pragma once

#include <array>
#include <cstdint>

namespace quillow {

// Entry i is the remainder of the byte i in the high half; computed at compile time.
inline constexpr std::array<std::uint16_t, 256> ccitt_crc_table = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}();

// Feeding a text in pieces gives the value of feeding it whole.
constexpr std::uint16_t ccitt_crc_update(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ ccitt_crc_table[((crc >> 8) ^ bytes[i]) & 0xFFu]);
    return crc;
}

}  // namespace quillow
