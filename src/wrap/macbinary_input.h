// The MacBinary header of an input file (the published 128-byte layout):
// whether the first bytes can be one, which version wrote it, and where
// its data fork lies.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_state.h"

namespace quillow {

// Offsets beyond those quillow itself reads (archive/archive_state.h).
namespace macbinary_field {
inline constexpr int VERSION = 0;              // always 0
inline constexpr int ZERO_1 = 74;              // always 0
inline constexpr int FINDER_INFO_REST = 75;    // window position 4, folder 2, protected flag 1
inline constexpr int FINDER_INFO_REST_SIZE = 7;
inline constexpr int ZERO_2 = 82;              // always 0
inline constexpr int MODIFIED = 95;
inline constexpr int FINDER_FLAGS_LOW = 101;   // MacBinary II: the low byte of the Finder flags
inline constexpr int SIGNATURE_III = 102;      // MacBinary III: "mBIN"
inline constexpr int SECONDARY_LENGTH = 120;   // MacBinary II: a secondary header's length
inline constexpr int WRITER_VERSION = 122;     // 129 (II) or 130 (III)
inline constexpr int READER_VERSION = 123;     // 129: what a reader must know
inline constexpr int CRC = 124;                // CRC-16/XMODEM of bytes 0 to 123
}  // namespace macbinary_field

struct MacBinaryFacts {
    std::array<std::uint8_t, MACBINARY_SIZE> header{};  // as read
    std::uint8_t version = 1;           // 1, 2 or 3
    bool crc_claimed = false;           // the header carries a CRC (a version II or III writer's marks)
    bool crc_right = false;             // and it matches
    std::uint16_t stored_crc = 0;
    std::uint16_t computed_crc = 0;
    std::uint64_t data_offset = MACBINARY_SIZE;  // where the data fork begins
    std::uint32_t data_length = 0;
    std::uint32_t rsrc_length = 0;
};

// True when head (count bytes, at least 128) has the fixed bytes of a
// MacBinary header: zeros at 0, 74 and 82, a name of 1 to 63 bytes, fork
// lengths below 2^31. Fills facts then.
bool read_macbinary_header(const std::uint8_t* head, std::uint32_t count, MacBinaryFacts& facts);

}  // namespace quillow
