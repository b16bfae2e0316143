#include "decoders/archive_input.h"

#include "runtime/dos_file.h"

namespace quillow {

Result<std::uint8_t> read_byte(ArchiveInput& in) {
    if (in.input_index < in.input_count) return Result<std::uint8_t>::success(in.input_buffer[in.input_index++]);
    // Refill with one DOS read. A failed read leaves count and index as they were.
    const Result<std::uint16_t> got = dos_read(*in.os, in.handle, in.input_buffer.data(), INPUT_BLOCK);
    if (!got.ok) return Result<std::uint8_t>::failure(got.code);
    // At the end of the file 0 bytes arrive: no failure, byte 0 of the buffer
    // (left from the last block that delivered anything, or 0) is handed out,
    // and since the index now passes the count every later call reads again.
    in.input_count = got.value;
    in.input_index = 1;
    return Result<std::uint8_t>::success(in.input_buffer[0]);
}

Result<std::uint8_t> read_bit(ArchiveInput& in) { return next_input_bit(in); }

Result<std::uint8_t> read_bit_byte(ArchiveInput& in) {
    std::uint8_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const Result<std::uint8_t> bit = next_input_bit(in);
        if (!bit.ok) return bit;
        value = static_cast<std::uint8_t>((value << 1) | bit.value);
    }
    return Result<std::uint8_t>::success(value);
}

}  // namespace quillow
