// The MacBinary II header quillow-wrap writes in front of the archive:
// type and creator SIT!, the archive as the data fork, no resource fork,
// the input's Finder name, flags and dates, version bytes 129 and the CRC.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_state.h"
#include "wrap/macbinary_input.h"

namespace quillow {

// What the written file keeps of the input's Finder information.
struct FinderInfo {
    std::uint8_t name_length = 0;  // 1 to 63
    std::array<std::uint8_t, subfile::NAME_SIZE> name{};
    std::uint16_t finder_flags = 0;
    // Window position, folder and protected flag (MacBinary bytes 75 to 81).
    std::array<std::uint8_t, macbinary_field::FINDER_INFO_REST_SIZE> finder_rest{};
    std::uint32_t created = 0;   // Macintosh dates
    std::uint32_t modified = 0;
};

// From an input's own MacBinary header (any version).
FinderInfo finder_info_of(const MacBinaryFacts& input);

void build_wrapper_header(const FinderInfo& info, std::uint32_t data_length, std::uint8_t* header);

}  // namespace quillow
