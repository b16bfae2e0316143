// CRC-16/XMODEM (polynomial 1021h, start 0, not reflected, no final
// exclusive-or): the CRC of BinHex 4.0's header and forks and of the
// MacBinary II header. The archive's own CRC-16 is another one
// (archive/crc16.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillow {

// Slice k, entry i: the remainder of byte i followed by k zero bytes,
// computed at compile time. Slice 0 is the byte-at-a-time table.
inline constexpr std::array<std::array<std::uint16_t, 256>, 8> ccitt_crc_slices = [] {
    std::array<std::array<std::uint16_t, 256>, 8> slices{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        slices[0][i] = static_cast<std::uint16_t>(crc);
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint16_t previous = slices[k - 1][i];
            slices[k][i] = static_cast<std::uint16_t>((previous << 8) ^ slices[0][previous >> 8]);
        }
    return slices;
}();

// One table lookup per byte: the reference form.
constexpr std::uint16_t ccitt_crc_update_bytewise(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ ccitt_crc_slices[0][((crc >> 8) ^ bytes[i]) & 0xFFu]);
    return crc;
}

// Eight bytes a step, eight independent lookups (the form the decoded forks
// of a BinHex file take, every byte of them): the remainder folds into the
// first two bytes of each group, and each byte meets the slice of the zero
// bytes after it. Feeding a text in pieces gives the value of feeding it whole.
constexpr std::uint16_t ccitt_crc_update(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    const auto& t = ccitt_crc_slices;
    for (; count >= 8; count -= 8, bytes += 8) {
        crc = static_cast<std::uint16_t>(t[7][(bytes[0] ^ (crc >> 8)) & 0xFFu] ^ t[6][(bytes[1] ^ crc) & 0xFFu] ^
                                         t[5][bytes[2]] ^ t[4][bytes[3]] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^
                                         t[1][bytes[6]] ^ t[0][bytes[7]]);
    }
    return ccitt_crc_update_bytewise(crc, bytes, count);
}

}  // namespace quillow
