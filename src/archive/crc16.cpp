#include "archive/crc16.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUILLOW_CRC16_FOLDING 1
#include <immintrin.h>
#endif

namespace quillow {

#if QUILLOW_CRC16_FOLDING

namespace {

// The message as a polynomial over GF(2), bit 0 of byte 0 the highest term;
// its CRC is message * x^16 mod P, P = x^16 + x^15 + x^2 + 1. Sixteen bytes
// loaded little-endian put the term of x^(127 - j) at bit j, so a 128-bit
// remainder congruent to the message mod P has the message's CRC: the
// folding brings the text down to 16 such bytes and the table form takes
// them. clmul of two such 64-bit halves reads as their product times x, hence
// the exponents one below the shift they stand for.
constexpr std::uint64_t x_power_mod_p(unsigned exponent) {
    std::uint32_t r = 1;  // bit d: the term x^d
    for (unsigned i = 0; i < exponent; ++i) {
        r <<= 1;
        if ((r & 0x10000u) != 0) r ^= 0x18005u;
    }
    std::uint64_t reflected = 0;  // the term x^d at bit 63 - d
    for (unsigned d = 0; d < 16; ++d)
        if (((r >> d) & 1u) != 0) reflected |= std::uint64_t{1} << (63 - d);
    return reflected;
}

// A block of 128 bits = low half * x^64 + high half; moving it on by s bits
// multiplies the low half by x^(s+64) and the high half by x^s.
constexpr std::uint64_t FOLD_128_LOW = x_power_mod_p(128 + 64 - 1);
constexpr std::uint64_t FOLD_128_HIGH = x_power_mod_p(128 - 1);
constexpr std::uint64_t FOLD_512_LOW = x_power_mod_p(512 + 64 - 1);
constexpr std::uint64_t FOLD_512_HIGH = x_power_mod_p(512 - 1);

#define QUILLOW_CLMUL __attribute__((target("pclmul,sse2")))

QUILLOW_CLMUL inline __m128i fold(__m128i x, __m128i constants, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00), _mm_clmulepi64_si128(x, constants, 0x11)),
                         next);
}

QUILLOW_CLMUL inline __m128i load(const std::uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Four remainders of 128 bits run side by side, each moved on by 512 bits
// per step, so the multiplications overlap; they join into one at the end.
QUILLOW_CLMUL std::uint16_t folded(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    if (count < 64) return crc16_update_sliced(crc, bytes, count);
    const __m128i by_128 = _mm_set_epi64x(static_cast<long long>(FOLD_128_HIGH), static_cast<long long>(FOLD_128_LOW));
    const __m128i by_512 = _mm_set_epi64x(static_cast<long long>(FOLD_512_HIGH), static_cast<long long>(FOLD_512_LOW));
    // The remainder so far goes into the first 16 bits, as in the table forms.
    __m128i a0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(crc));
    __m128i a1 = load(bytes + 16);
    __m128i a2 = load(bytes + 32);
    __m128i a3 = load(bytes + 48);
    bytes += 64;
    count -= 64;
    for (; count >= 64; count -= 64, bytes += 64) {
        a0 = fold(a0, by_512, load(bytes));
        a1 = fold(a1, by_512, load(bytes + 16));
        a2 = fold(a2, by_512, load(bytes + 32));
        a3 = fold(a3, by_512, load(bytes + 48));
    }
    __m128i x = fold(fold(fold(a0, by_128, a1), by_128, a2), by_128, a3);
    for (; count >= 16; count -= 16, bytes += 16) x = fold(x, by_128, load(bytes));
    alignas(16) std::uint8_t remainder[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), x);
    return crc16_update_sliced(crc16_update_sliced(0, remainder, 16), bytes, count);
}

}  // namespace

namespace {

// Asked once, as the program starts (a static local would need the C++
// runtime's guard).
const bool folding_found = [] {
    __builtin_cpu_init();  // this may run before the library's own start-up code
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}();

}  // namespace

bool crc16_folding_available() { return folding_found; }

std::uint16_t crc16_update_folded(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    return folded(crc, bytes, count);
}

#else

bool crc16_folding_available() { return false; }

std::uint16_t crc16_update_folded(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    return crc16_update_sliced(crc, bytes, count);
}

#endif

std::uint16_t crc16_update(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    return crc16_folding_available() ? crc16_update_folded(crc, bytes, count) : crc16_update_sliced(crc, bytes, count);
}

}  // namespace quillow
