// The 512-byte input buffer over the archive, with the bit reader used by
// the Huffman decoder. Reading past the end of the archive is no failure.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "platform/result.h"

namespace quillow {

inline constexpr std::uint16_t INPUT_BLOCK = 512;  // one DOS read per 512 stored bytes
inline constexpr std::uint16_t CHUNK_MAX = 512;    // expanded bytes one decode_bytes call gives at most

struct ArchiveInput {
    std::array<std::uint8_t, INPUT_BLOCK> input_buffer{};  // the block last read from the archive
    std::uint16_t input_count = 0;                         // bytes the last read delivered, 0..512
    std::uint16_t input_index = 0;                         // next byte to hand out, 0..512
    std::uint8_t bit_mask = 0;                             // bit of bit_byte handed out last; 0 = used up
    std::uint8_t bit_byte = 0;                             // the byte being taken apart
    Platform* os = nullptr;                                // source of refills (set per fork)
    Handle handle = -1;                                    // the archive
};

Result<std::uint8_t> read_byte(ArchiveInput& in);
Result<std::uint8_t> read_bit(ArchiveInput& in);
Result<std::uint8_t> read_bit_byte(ArchiveInput& in);

// read_byte for the decoders' byte loops: a byte still in the buffer costs
// no call; only a refill goes through read_byte. Same results as read_byte
// in every case.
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
