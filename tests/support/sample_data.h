// Deterministic test data: every generator takes a seed, so a failure
// reproduces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/encoders.h"

namespace quillow::test {

// Words and punctuation, lines ending in CR: compresses like prose.
Bytes sample_text(std::size_t size, std::uint32_t seed);
Bytes random_bytes(std::size_t size, std::uint32_t seed);
// Text, random bytes, long runs (0x90 and others) and text again, in blocks:
// an LZW table fills on it and its compression ratio drops and recovers.
Bytes mixed_data(std::size_t size, std::uint32_t seed);
// Bytes drawn from a few values, 0x90 among them: as RLE90, escapes with
// every kind of count byte, back to back, and at every place in a block.
Bytes escape_dense(std::size_t size, std::uint32_t seed);

struct NamedData {
    std::string name;
    Bytes bytes;
};
// The edge cases every decoder round trip runs over: empty, one byte, runs of
// 0x90, runs longer than 255, 511/512/513 bytes, text, random, 300 KB mixed.
std::vector<NamedData> edge_data_sets();

}  // namespace quillow::test
