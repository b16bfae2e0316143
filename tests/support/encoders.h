// Independent encoders for the three compressed methods, so tests can build
// archives of every method. Test code: allocation is fine here.
#pragma once

#include <cstdint>
#include <vector>

namespace quillow::test {

using Bytes = std::vector<std::uint8_t>;

// RLE90: 0x90 escapes; runs of 3 or more (and every literal 0x90) encoded.
Bytes rle90_encode(const Bytes& data);
// Huffman: pre-order tree (leaf = 1 + 8 bits, inner = 0), then the codes,
// most significant bit first, padded with zero bits to a whole byte.
Bytes huffman_encode(const Bytes& data);
// LZW in the compress block-mode format without its 3-byte header: 9 to 14
// bit codes packed least significant bit first in groups, CLEAR (256) when
// compress would emit it.
Bytes lzw_encode(const Bytes& data);

}  // namespace quillow::test
