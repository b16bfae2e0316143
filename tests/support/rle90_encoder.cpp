// RLE90: every run of a byte is written as the byte once (0x90 as 90 00),
// then, while 2 or more copies remain, 90 c for c - 1 more copies (c <= 255);
// a single copy left over is written as the byte again.
#include "support/encoders.h"

namespace quillow::test {

namespace {

constexpr std::uint8_t ESCAPE = 0x90;

void put_literal(Bytes& out, std::uint8_t b) {
    out.push_back(b);
    if (b == ESCAPE) out.push_back(0);
}

}  // namespace

Bytes rle90_encode(const Bytes& data) {
    Bytes out;
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint8_t b = data[i];
        std::size_t run = 1;
        while (i + run < data.size() && data[i + run] == b) ++run;
        i += run;
        put_literal(out, b);
        std::size_t copies = run - 1;
        while (copies >= 2) {
            const std::size_t c = copies + 1 > 255 ? 255 : copies + 1;
            out.push_back(ESCAPE);
            out.push_back(static_cast<std::uint8_t>(c));
            copies -= c - 1;
        }
        if (copies == 1) put_literal(out, b);
    }
    return out;
}

}  // namespace quillow::test
