/*
 * Lays codes out bit by bit in groups while keeping the same entry count as the decoder, which
 * decides when the width grows.
 */
#include "support/lzw_code_writer.h"

namespace quillow::test {

void LzwCodeWriter::put(std::uint16_t code) {
    if (clear_ || codes_in_group_ == 8 || next_free_ > max_code_) {
        // Eight codes of width_ bits fill width_ bytes: three 9-bit codes take 4 bytes and are
        // padded to 9.
        if (codes_in_group_ > 0 && !out_.empty()) out_.resize(group_start_ + width_);  // pad the group
        if (next_free_ > max_code_) {
            if (width_ == 14) {
                // next_free_ stops at 16384, so it can never exceed this and the width stays at
                // 14.
                max_code_ = 16384;
            } else {
                ++width_;
                max_code_ = static_cast<std::uint16_t>((1u << width_) - 1);
            }
        }
        if (clear_) {
            width_ = 9;
            max_code_ = 511;
            clear_ = false;
        }
        group_start_ = out_.size();
        codes_in_group_ = 0;
    }
    const std::size_t bit = group_start_ * 8 + static_cast<std::size_t>(codes_in_group_) * width_;
    out_.resize((bit + width_ + 7) / 8, 0);
    for (unsigned i = 0; i < width_; ++i)
        if ((code >> i) & 1u) out_[(bit + i) / 8] = static_cast<std::uint8_t>(out_[(bit + i) / 8] | (1u << ((bit + i) % 8)));
    ++codes_in_group_;
    // What the decoder does with the code's table entry.
    if (first_) {
        first_ = false;
    } else if (code == 256 && !after_clear_) {
        clear_ = true;
        after_clear_ = true;
        // One below the initial 257, because the code after CLEAR also advances it.
        next_free_ = 256;
    } else {
        after_clear_ = false;
        if (next_free_ < 16384) ++next_free_;
    }
}

Bytes pack_lzw_codes(const std::vector<std::uint16_t>& codes) {
    LzwCodeWriter writer;
    for (std::uint16_t code : codes) writer.put(code);
    return writer.finish();
}

}  // namespace quillow::test
