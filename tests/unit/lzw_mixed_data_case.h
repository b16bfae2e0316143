// One case over two LZW encoders: 300,000 bytes of mixed data fill the code
// table, so the encoder clears it at least once, and the stream still
// decodes byte-exact. The test encoder (decoder_roundtrip_test.cpp) and the
// real compress program (lzw_compress_interop_test.cpp, POSIX hosts only)
// each instantiate it.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/encoders.h"

namespace quillow::test {

struct LzwEncoder {
    const char* name;
    // 14-bit codes in block mode, without a header; a failure to encode
    // fails the test.
    Bytes (*encode)(const Bytes& data);
};
inline void PrintTo(const LzwEncoder& encoder, std::ostream* out) { *out << encoder.name; }

class LzwMixedData : public ::testing::TestWithParam<LzwEncoder> {};

inline std::string lzw_encoder_name(const ::testing::TestParamInfo<LzwEncoder>& info) { return info.param.name; }

}  // namespace quillow::test
