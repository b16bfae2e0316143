/*
 * Builds one byte stream from a header, the data fork and the resource fork, each followed by its
 * CRC, then run-length codes the stream and writes it as text, six bits to a character. The order
 * matters: the CRCs cover the bytes before run-length coding, and runs may cross from one part
 * into the next.
 */
#include "support/binhex_encoder.h"

namespace quillow::test {

namespace {

// CRC of bytes from up to but not including to, highest bit first, polynomial 1021, start 0.
std::uint16_t xmodem(const Bytes& b, std::size_t from, std::size_t to) {
    std::uint16_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (b[i] << 8));
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

void with_crc(Bytes& stream, const Bytes& part) {
    const std::size_t from = stream.size();
    stream.insert(stream.end(), part.begin(), part.end());
    // An empty part, such as a missing resource fork, still gets its CRC: two zero bytes.
    put16(stream, xmodem(stream, from, stream.size()));
}

}  // namespace

Bytes binhex_encode(const std::string& name, const std::string& type, const std::string& creator, const Bytes& data,
                    const Bytes& rsrc) {
    // Type and creator go in unpadded, so each must be exactly four characters for the fields
    // after them to fall in place.
    Bytes header{static_cast<std::uint8_t>(name.size())};
    header.insert(header.end(), name.begin(), name.end());
    header.push_back(0);
    header.insert(header.end(), type.begin(), type.end());
    header.insert(header.end(), creator.begin(), creator.end());
    put16(header, 0);
    put32(header, static_cast<std::uint32_t>(data.size()));
    put32(header, static_cast<std::uint32_t>(rsrc.size()));
    Bytes stream;
    with_crc(stream, header);
    with_crc(stream, data);
    with_crc(stream, rsrc);

    Bytes coded;
    for (std::size_t i = 0; i < stream.size();) {
        const std::uint8_t b = stream[i];
        std::size_t run = 1;
        while (i + run < stream.size() && stream[i + run] == b && run < 255) ++run;
        coded.push_back(b);
        if (b == 0x90) coded.push_back(0);
        // Five times 41 becomes 41 90 05, and four times 90 becomes 90 00 90 04. A run of two is
        // written as two plain bytes. The count must fit one byte, so 300 equal bytes make runs of
        // 255 and 45.
        if (run >= 3) {
            coded.push_back(0x90);
            coded.push_back(static_cast<std::uint8_t>(run));
            i += run;
        } else {
            ++i;
        }
    }

    static const char alphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string text = "(This file must be converted with BinHex 4.0)\r\n:";
    // The opening colon already takes one place on the first line.
    std::size_t column = 1;
    unsigned bits = 0, count = 0;
    auto put = [&](char c) {
        text += c;
        if (++column == 64) {
            text += "\r\n";
            column = 0;
        }
    };
    for (std::uint8_t b : coded) {
        bits = (bits << 8 | b) & 0xFFFF;
        count += 8;
        while (count >= 6) put(alphabet[(bits >> (count -= 6)) & 63]);
    }
    // Two or four bits may be left over; zeros fill them up to a last character.
    if (count > 0) put(alphabet[(bits << (6 - count)) & 63]);
    text += ":\r\n";
    return Bytes(text.begin(), text.end());
}

}  // namespace quillow::test
