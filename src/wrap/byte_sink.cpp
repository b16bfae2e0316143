/*
 * Hands on only the bytes of a stream that fall within a window, keeping their CRC and count.
 */
#include "wrap/byte_sink.h"

#include "archive/crc16.h"

namespace quillow {

void WindowSink::take(const std::uint8_t* bytes, std::uint32_t count) {
    const std::uint64_t from = seen_;
    const std::uint64_t to = seen_ + count;
    // Advanced before the early return, so blocks outside the window still move the position.
    seen_ = to;
    const std::uint64_t first = from > begin_ ? from : begin_;
    const std::uint64_t last = to < end_ ? to : end_;
    if (first >= last) return;
    // With a window starting at 128 and a block covering 100 to 200, the run starts 28 bytes in.
    const std::uint8_t* run = bytes + (first - from);
    const auto length = static_cast<std::uint32_t>(last - first);
    crc_ = crc16_update(crc_, run, length);
    passed_ += length;
    next_.take(run, length);
}

}  // namespace quillow
