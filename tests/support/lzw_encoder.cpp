// LZW as compress writes it in block mode with 14-bit codes: the longest
// known string is sent as a code and extended by the next byte into a new
// entry (257 up) until the table holds 16384 codes; from then on the
// compression ratio is checked every CHECK_GAP input bytes and, as soon as
// it is no better than at the last check, CLEAR empties the table.
#include <unordered_map>

#include "support/encoders.h"
#include "support/lzw_code_writer.h"

namespace quillow::test {

namespace {

constexpr std::uint32_t CHECK_GAP = 10000;  // input bytes between ratio checks
constexpr std::uint32_t TABLE_SIZE = 16384;
constexpr std::uint16_t CLEAR = 256;
constexpr std::uint32_t FIRST = 257;
constexpr std::size_t HEADER_BYTES = 3;  // compress counts its header in the ratio

}  // namespace

Bytes lzw_encode(const Bytes& data) {
    if (data.empty()) return {};
    LzwCodeWriter writer;
    std::unordered_map<std::uint32_t, std::uint16_t> table;  // (prefix code << 8 | byte) -> code
    std::uint32_t free_entry = FIRST;
    std::uint64_t ratio = 0;
    std::uint64_t checkpoint = CHECK_GAP;
    std::uint64_t in_count = 1;
    std::uint16_t current = data[0];
    for (std::size_t i = 1; i < data.size(); ++i) {
        const std::uint8_t c = data[i];
        ++in_count;
        const std::uint32_t key = (std::uint32_t{current} << 8) | c;
        if (const auto found = table.find(key); found != table.end()) {
            current = found->second;
            continue;
        }
        writer.put(current);
        current = c;
        if (free_entry < TABLE_SIZE) {
            table.emplace(key, static_cast<std::uint16_t>(free_entry++));
        } else if (in_count >= checkpoint) {
            checkpoint = in_count + CHECK_GAP;
            const std::uint64_t bytes_out = HEADER_BYTES + writer.size();
            const std::uint64_t now = (in_count << 8) / bytes_out;  // ratio in 1/256
            if (now > ratio) {
                ratio = now;
            } else {
                ratio = 0;
                table.clear();
                free_entry = FIRST;
                writer.put(CLEAR);
            }
        }
    }
    writer.put(current);
    return writer.finish();
}

}  // namespace quillow::test
