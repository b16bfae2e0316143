#include "decoders/rle_decoder.h"

#include <algorithm>

#include "decoders/input_fast.h"

namespace quillow {

void RleDecoder::start() {
    repeat_pending = 0;
    last_byte = 0;
}

Status RleDecoder::decode(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n) {
    std::uint16_t written = 0;
    // The rest of a run cut off by the previous call comes first.
    if (repeat_pending > 0) {
        const std::uint16_t k = std::min(repeat_pending, n);
        std::fill_n(buffer, k, last_byte);
        repeat_pending = static_cast<std::uint16_t>(repeat_pending - k);
        written = k;
    }
    // Entry: repeat_pending is 0 whenever written < n.
    while (written < n) {
        const Result<std::uint8_t> b = next_input_byte(in);
        if (!b.ok) return b.status();
        if (b.value != RLE_ESCAPE) {
            buffer[written++] = b.value;
            last_byte = b.value;
            continue;
        }
        const Result<std::uint8_t> count = next_input_byte(in);
        if (!count.ok) return count.status();
        if (count.value == 0) {
            buffer[written++] = RLE_ESCAPE;
            last_byte = RLE_ESCAPE;
            continue;
        }
        // A run of count bytes whose first byte is already out.
        repeat_pending = static_cast<std::uint16_t>(count.value - 1);
        const std::uint16_t k = std::min(repeat_pending, static_cast<std::uint16_t>(n - written));
        std::fill_n(buffer + written, k, last_byte);
        repeat_pending = static_cast<std::uint16_t>(repeat_pending - k);
        written = static_cast<std::uint16_t>(written + k);
    }
    return Status::success();
}

}  // namespace quillow
