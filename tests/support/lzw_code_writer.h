// Packs LZW codes into code groups exactly as the LZW decoder reads them:
// 8 codes of code_width bits per group, least significant bit first; a
// group is padded to code_width bytes when the width changes or after
// CLEAR; the width follows the decoder's table of entries, so any sequence
// of codes (well formed or not) comes out where the decoder looks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/encoders.h"

namespace quillow::test {

class LzwCodeWriter {
public:
    void put(std::uint16_t code);
    // Bytes written so far, the current group counted up to its last code.
    std::size_t size() const { return out_.size(); }
    // The stream; its last group holds just the bytes its codes need.
    Bytes finish() { return std::move(out_); }

private:
    Bytes out_;
    std::size_t group_start_ = 0;
    int codes_in_group_ = 8;          // 8: no group open, the next code starts one
    std::uint16_t width_ = 9;         // width of the open group
    std::uint16_t next_free_ = 257;   // the decoder's next entry
    std::uint16_t max_code_ = 511;
    bool clear_ = false;              // a CLEAR was put: the next code starts a 9-bit group
    bool first_ = true;               // the next code is the stream's first
    bool after_clear_ = false;        // the next code follows a CLEAR (never taken as CLEAR)
};

Bytes pack_lzw_codes(const std::vector<std::uint16_t>& codes);

}  // namespace quillow::test
