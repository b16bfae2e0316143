// An encoder of BinHex 4.0 of the test support's own, for seeds and tests
// that need BinHex text where hfsutils is not at hand: run-length coding
// (runs of three or more, every 90h escaped), the three CRC-16/XMODEMs,
// 64 characters a line.
#pragma once

#include <string>

#include "support/encoders.h"

namespace quillow::test {

Bytes binhex_encode(const std::string& name, const std::string& type, const std::string& creator, const Bytes& data,
                    const Bytes& rsrc = {});

}  // namespace quillow::test
