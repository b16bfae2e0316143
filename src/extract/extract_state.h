// The extraction's working fields: the operand, the output file being
// written and the chunk every expanded byte passes through.
#pragma once

#include <array>
#include <cstdint>

#include "archive/crc16.h"
#include "platform/platform.h"
#include "runtime/path.h"
#include "runtime/tail_reader.h"

namespace quillow {

inline constexpr std::uint16_t CHUNK_SIZE = 512;

struct ExtractState {
    std::uint8_t extract_all = 0;                                // no operand: every entry is taken
    std::array<std::uint8_t, OPERAND_FIELD> extract_operand{};   // blank-padded
    std::array<std::uint8_t, PATH_FIELD> typed_output_name{};    // the line typed at the prompt
    std::array<std::uint8_t, PATH_FIELD> output_path{};          // completed output path; empty until named
    Handle output_handle = 0;                                    // valid while output_open
    bool output_open = false;                                    // an output file of this fork is open
    std::uint32_t fork_start = 0;                                // archive position of the fork's stored data
    Crc16Stream fork_crc;                                        // running CRC-16 of the expanded bytes
    std::array<std::uint8_t, CHUNK_SIZE> chunk_buffer{};
};

// One fork as the extract command hands it on.
struct ForkSpec {
    std::uint8_t method;
    std::uint32_t expanded_length;
    std::uint32_t stored_length;
    std::uint16_t stored_crc;
    const char* announcement;  // a '$'-terminated message
};

}  // namespace quillow
