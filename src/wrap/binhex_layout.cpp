/*
 * Splits a byte stream into header, data fork and resource fork, whatever the sizes of the pieces
 * passed to take. The header is gathered in a buffer, while fork bytes are only counted and
 * summed; header_complete and part_complete check the CRC and set up the next part. part_read_ and
 * crc_ belong to the current part and restart with it. Data fork bytes reach the sink before their
 * CRC is known, so a caller must look at problem() before relying on them.
 */
#include "wrap/binhex_layout.h"

#include "runtime/format.h"
#include "wrap/ccitt_crc.h"

namespace quillow {

std::uint64_t BinHexLayout::part_length() const {
    switch (part_) {
    case BinHexPart::header: return header_size_;
    case BinHexPart::data: return facts_.data_length;
    case BinHexPart::rsrc: return facts_.rsrc_length;
    }
    return 0;
}

// Leaves part_ and both CRCs as they are, so the accessors still describe the part that failed.
// done() becomes true here too, so it does not mean success by itself.
void BinHexLayout::fail(BinHexLayoutProblem problem) {
    problem_ = problem;
    phase_ = Phase::done;
}

void BinHexLayout::header_complete() {
    const std::uint8_t* h = header_.data();
    const std::uint32_t n = h[0];
    // With a name of 5 bytes the header has 27 bytes, and its CRC stands at offset 25 and covers
    // the 25 bytes before it.
    const std::uint32_t crc_at = header_size_ - 2;
    stored_crc_ = read_be16(h + crc_at);
    crc_ = ccitt_crc_update(0, h, crc_at);
    if (crc_ != stored_crc_) {
        fail(BinHexLayoutProblem::crc);
        return;
    }
    facts_.name_length = static_cast<std::uint8_t>(n);
    for (std::uint32_t i = 0; i < n; ++i) facts_.name[i] = h[1 + i];
    const std::uint8_t* after_name = h + 1 + n + 1;  // past the version byte
    for (int i = 0; i < 4; ++i) {
        facts_.type[i] = after_name[i];
        facts_.creator[i] = after_name[4 + i];
    }
    facts_.finder_flags = read_be16(after_name + 8);
    facts_.data_length = read_be32(after_name + 10);
    facts_.rsrc_length = read_be32(after_name + 14);
    part_ = BinHexPart::data;
    phase_ = Phase::fork;
    part_read_ = 0;
    crc_ = 0;
    // An empty fork still has its two CRC bytes; with nothing summed, they must be 0.
    if (facts_.data_length == 0) phase_ = Phase::fork_crc;
}

void BinHexLayout::part_complete() {
    if (crc_ != stored_crc_) {
        fail(BinHexLayoutProblem::crc);
        return;
    }
    if (part_ == BinHexPart::rsrc) {
        phase_ = Phase::done;
        return;
    }
    part_ = BinHexPart::rsrc;
    part_read_ = 0;
    crc_ = 0;
    // Cleared here because an empty resource fork goes straight to its CRC, past the place in take
    // that clears this count.
    crc_read_ = 0;
    phase_ = facts_.rsrc_length == 0 ? Phase::fork_crc : Phase::fork;
}

void BinHexLayout::take(const std::uint8_t* bytes, std::uint32_t count) {
    while (count > 0 && phase_ != Phase::done) {
        switch (phase_) {
        case Phase::header: {
            if (part_read_ == 0) {
                const std::uint8_t n = bytes[0];
                if (n == 0 || n > BINHEX_NAME_MAX) {
                    fail(BinHexLayoutProblem::name_length);
                    return;
                }
                // The fields around the name take 22 bytes, so the longest name, 63, gives 85,
                // exactly the size of header_.
                header_size_ = n + 22;
            }
            const std::uint32_t want = static_cast<std::uint32_t>(header_size_ - part_read_);
            const std::uint32_t k = count < want ? count : want;
            for (std::uint32_t i = 0; i < k; ++i) header_[part_read_ + i] = bytes[i];
            part_read_ += k;
            bytes += k;
            count -= k;
            if (part_read_ == header_size_) header_complete();
            break;
        }
        case Phase::fork: {
            const std::uint64_t left = part_length() - part_read_;
            const std::uint32_t k = count < left ? count : static_cast<std::uint32_t>(left);
            crc_ = ccitt_crc_update(crc_, bytes, k);
            if (part_ == BinHexPart::data) data_fork_.take(bytes, k);
            part_read_ += k;
            bytes += k;
            count -= k;
            if (part_read_ == part_length()) {
                phase_ = Phase::fork_crc;
                crc_read_ = 0;
            }
            break;
        }
        case Phase::fork_crc:
            // Two shifts push out the whole old value, so it needs no clearing between parts: 12h
            // then 34h gives 1234h.
            stored_crc_ = static_cast<std::uint16_t>((stored_crc_ << 8) | bytes[0]);
            ++bytes;
            --count;
            if (++crc_read_ == 2) part_complete();
            break;
        case Phase::done:
            break;
        }
    }
}

}  // namespace quillow
