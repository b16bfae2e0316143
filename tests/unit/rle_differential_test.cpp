// The RLE90 fast path (copies up to the next escape, whole runs filled)
// against the literal decoder, over streams dense in escapes; what it shares
// with the other methods is in decoder_differential_test.cpp.
#include <gtest/gtest.h>

#include "decoders/decoder.h"
#include "support/differential.h"
#include "support/sample_data.h"

namespace quillow::test {
namespace {

void expect_alike(const Bytes& stored, std::size_t total, const std::string& what) {
    ASSERT_EQ(differential_in_every_pattern(METHOD_RLE90, stored, total), "") << what;
}

TEST(RleDifferential, StreamsDenseInEscapes) {
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        const Bytes stored = escape_dense(1 + seed * 97, seed);
        expect_alike(stored, 1 + seed * 311, "escape-dense stream " + std::to_string(seed));
    }
}

}  // namespace
}  // namespace quillow::test
