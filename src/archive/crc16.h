// CRC-16/ARC (reflected polynomial A001h, start 0, no final exclusive-or):
// guards every subfile header and every expanded fork.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillow {

// Entry i is the remainder of the single byte i; computed at compile time.
inline constexpr std::array<std::uint16_t, 256> crc16_table = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}();

// Slice k, entry i: the remainder of byte i followed by k zero bytes (slice
// 0 is crc16_table). Eight slices take eight bytes per step with eight
// independent lookups, where the byte-at-a-time form chains a load per byte.
inline constexpr std::array<std::array<std::uint16_t, 256>, 8> crc16_slices = [] {
    std::array<std::array<std::uint16_t, 256>, 8> slices{};
    slices[0] = crc16_table;
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint16_t previous = slices[k - 1][i];
            slices[k][i] = static_cast<std::uint16_t>((previous >> 8) ^ crc16_table[previous & 0xFFu]);
        }
    return slices;
}();

// One lookup, one shift and two exclusive-ors per byte: the reference form.
inline std::uint16_t crc16_update_bytewise(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ crc16_table[(crc ^ bytes[i]) & 0xFFu]);
    return crc;
}

// Eight bytes a step through the slices: the form for any processor, and
// the tail of the folding form. The 16-bit remainder folds into the first
// two bytes of each group of eight; each byte then meets the slice of the
// zero bytes after it.
inline std::uint16_t crc16_update_sliced(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    const auto& t = crc16_slices;
    for (; count >= 8; count -= 8, bytes += 8) {
        crc = static_cast<std::uint16_t>(
            t[7][(bytes[0] ^ crc) & 0xFFu] ^ t[6][(bytes[1] ^ (crc >> 8)) & 0xFFu] ^ t[5][bytes[2]] ^
            t[4][bytes[3]] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]]);
    }
    return crc16_update_bytewise(crc, bytes, count);
}

// The forms of the CRC: carry-less multiplication folding the text 512
// bits a step in 128-bit registers (x86 processors that have PCLMULQDQ),
// 1024 or 2048 bits a step in 256- or 512-bit registers (VPCLMULQDQ, with
// AVX2 or AVX-512), each ending in carry-less products alone; or the slices
// (any processor). `best` is the widest this processor and build have,
// found once at start-up; tests ask for each form in turn.
enum class Crc16Form : std::uint8_t { best, clmul512, clmul256, clmul128, sliced };
bool crc16_form_available(Crc16Form form);
// crc16_update in the form asked for, which must be available.
std::uint16_t crc16_update_in(Crc16Form form, std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count);

// The same results as crc16_update_bytewise, by the fastest form this
// processor has; callers may feed a text in pieces. Every expanded byte of
// every fork passes through here.
std::uint16_t crc16_update(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count);

// The CRC of a text fed in pieces, as a fork's chunks are. Where the
// processor folds in 512-bit registers, pieces of whole 256-byte steps
// (every chunk but a fork's last) carry the four registers' remainders on
// to the next piece, and only value() joins and reduces them: reducing at
// every chunk was a chain of dependent products as long as the chunk's own
// folding. Any other piece, and any other processor, takes crc16_update.
class Crc16Stream {
public:
    // A new text, with the remainder so far (0 for a fork).
    void start(std::uint16_t crc = 0) {
        crc_ = crc;
        folding_ = false;
    }
    void update(const std::uint8_t* bytes, std::uint32_t count);
    // The CRC of everything fed since start: crc16_update's result.
    std::uint16_t value() const;

private:
    alignas(64) std::uint8_t folded_[256];  // the four remainders while folding_
    std::uint16_t crc_ = 0;                 // the CRC so far while not folding_
    bool folding_ = false;
};

}  // namespace quillow
