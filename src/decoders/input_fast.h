// Inline fast path of read_byte for the decoders' byte loops: a byte still
// in the buffer costs no call; only a refill goes through read_byte. Same
// results as read_byte in every case.
#pragma once

#include <cstdint>

#include "decoders/archive_input.h"
#include "platform/result.h"

namespace quillow {

inline Result<std::uint8_t> next_input_byte(ArchiveInput& in) {
    if (in.input_index < in.input_count) return Result<std::uint8_t>::success(in.input_buffer[in.input_index++]);
    return read_byte(in);
}

// read_bit with the same fast path (bits come most significant first).
inline Result<std::uint8_t> next_input_bit(ArchiveInput& in) {
    in.bit_mask = static_cast<std::uint8_t>(in.bit_mask >> 1);
    if (in.bit_mask == 0) {
        const Result<std::uint8_t> byte = next_input_byte(in);
        if (!byte.ok) return byte;  // bit_mask stays 0: the next bit reads again
        in.bit_byte = byte.value;
        in.bit_mask = 0x80;
    }
    return Result<std::uint8_t>::success((in.bit_byte & in.bit_mask) != 0 ? 1 : 0);
}

}  // namespace quillow
