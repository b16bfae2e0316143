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
// loaded little-endian put the term of x^(127 - j) at bit j ("reflected"),
// so a 128-bit remainder congruent to the message mod P has the message's
// CRC: the folding brings the text down to 16 such bytes, and reduce()
// takes their CRC. clmul of two reflected 64-bit halves is the reflected
// 128-bit form of their product times x, hence the exponents one below the
// shift they stand for.
constexpr std::uint64_t reflect64(std::uint64_t normal) {  // bit d (the term x^d) to bit 63 - d
    std::uint64_t reflected = 0;
    for (unsigned d = 0; d < 64; ++d)
        if (((normal >> d) & 1u) != 0) reflected |= std::uint64_t{1} << (63 - d);
    return reflected;
}

constexpr std::uint64_t x_power_mod_p(unsigned exponent) {
    std::uint32_t r = 1;  // bit d: the term x^d
    for (unsigned i = 0; i < exponent; ++i) {
        r <<= 1;
        if ((r & 0x10000u) != 0) r ^= 0x18005u;
    }
    return reflect64(r);
}

// floor(x^80 / P) less its x^64 term (bit d the term x^d): the Barrett
// constant that reduces a remainder of 80 bits to the CRC's 16.
constexpr std::uint64_t barrett_quotient() {
    std::uint32_t window = 1u << 16;  // the terms x^e .. x^(e-16) of what is left, x^e at bit 16
    std::uint64_t quotient = 0;
    for (int e = 80; e >= 16; --e) {
        if ((window >> 16) != 0) {
            window ^= 0x18005u;
            if (e < 80) quotient |= std::uint64_t{1} << (e - 16);
        }
        window <<= 1;
    }
    return quotient;
}

// A block of 128 bits = low half * x^64 + high half; moving it on by s bits
// multiplies the low half by x^(s+64) and the high half by x^s.
struct FoldBy {
    std::uint64_t low, high;
};
constexpr FoldBy fold_by(unsigned bits) { return {x_power_mod_p(bits + 64 - 1), x_power_mod_p(bits - 1)}; }

constexpr FoldBy FOLD_128 = fold_by(128);
constexpr FoldBy FOLD_512 = fold_by(512);
constexpr std::uint64_t REDUCE_79 = x_power_mod_p(79);
constexpr std::uint64_t BARRETT = reflect64(barrett_quotient());
constexpr std::uint64_t P_LOW = reflect64(0x8005u);  // P less its x^16 term

#define QUILLOW_CLMUL __attribute__((target("pclmul,sse2")))

QUILLOW_CLMUL inline __m128i constants(FoldBy f) {
    return _mm_set_epi64x(static_cast<long long>(f.high), static_cast<long long>(f.low));
}

QUILLOW_CLMUL inline __m128i fold(__m128i x, __m128i by, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, by, 0x00), _mm_clmulepi64_si128(x, by, 0x11)), next);
}

QUILLOW_CLMUL inline __m128i load(const std::uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The CRC of the 16 bytes of x (x * x^16 mod P) by carry-less products
// alone. With A the low half and B the high: x * x^16 = A * x^80 + B * x^16
// ≡ W = A * (x^79 mod P) * x + B * x^16, of 80 terms; then Barrett: the
// quotient q = T + floor(T * mu' / x^64) of W's top 64 terms T, and the
// remainder W's low 16 terms plus those of q * (P - x^16). Nothing here
// leaves the vector registers (no 64-bit extraction: i386 has none).
QUILLOW_CLMUL inline std::uint16_t reduce(__m128i x) {
    const __m128i k = _mm_set_epi64x(static_cast<long long>(P_LOW), static_cast<long long>(REDUCE_79));
    const __m128i mu = _mm_set_epi64x(0, static_cast<long long>(BARRETT));
    // B * x^16: the high half moved 16 bits toward bit 0.
    const __m128i high_only = _mm_unpackhi_epi64(_mm_setzero_si128(), x);
    const __m128i w = _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_srli_si128(high_only, 2));
    const __m128i top = _mm_srli_si128(w, 6);  // T: bits 48..111 of w in the low half
    // floor(T * mu' / x^64) is the product's low half moved up one bit.
    const __m128i q = _mm_xor_si128(top, _mm_slli_epi64(_mm_clmulepi64_si128(top, mu, 0x00), 1));
    // The low 16 terms of q * P_LOW are bits 111..126 of the product.
    const __m128i qp = _mm_srli_epi64(_mm_srli_si128(_mm_clmulepi64_si128(q, k, 0x10), 13), 7);
    return static_cast<std::uint16_t>(_mm_extract_epi16(w, 7) ^ _mm_cvtsi128_si32(qp));
}

// From a 128-bit remainder x of the text so far on: 16 bytes a step, then
// the CRC, then the bytes left (fewer than 16) by the slices.
QUILLOW_CLMUL std::uint16_t finish(__m128i x, const std::uint8_t* bytes, std::uint32_t count) {
    const __m128i by_128 = constants(FOLD_128);
    for (; count >= 16; count -= 16, bytes += 16) x = fold(x, by_128, load(bytes));
    return crc16_update_sliced(reduce(x), bytes, count);
}

// Four remainders of 128 bits run side by side, each moved on by 512 bits
// per step, so the multiplications overlap; they join into one at the end.
QUILLOW_CLMUL std::uint16_t folded_128(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    if (count < 16) return crc16_update_sliced(crc, bytes, count);
    // The remainder so far goes into the first 16 bits, as in the table forms.
    __m128i a0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(crc));
    if (count < 64) return finish(a0, bytes + 16, count - 16);
    const __m128i by_128 = constants(FOLD_128);
    const __m128i by_512 = constants(FOLD_512);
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
    return finish(fold(fold(fold(a0, by_128, a1), by_128, a2), by_128, a3), bytes, count);
}

// The same with 256- and 512-bit registers (VPCLMULQDQ): each 128-bit lane
// is a remainder of its own, as above. Four registers of W bytes move on
// by 4W bytes a step; at the end they join by parallel folds (by 3W, 2W and
// W bytes), then the register's lanes join the same way into 128 bits.
#define QUILLOW_CLMUL_256 __attribute__((target("avx2,vpclmulqdq,pclmul")))

QUILLOW_CLMUL_256 inline __m256i constants_256(FoldBy f) {
    return _mm256_set_epi64x(static_cast<long long>(f.high), static_cast<long long>(f.low),
                             static_cast<long long>(f.high), static_cast<long long>(f.low));
}

QUILLOW_CLMUL_256 inline __m256i folded_256(__m256i x, __m256i by) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, by, 0x00), _mm256_clmulepi64_epi128(x, by, 0x11));
}

QUILLOW_CLMUL_256 inline __m256i load_256(const std::uint8_t* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

QUILLOW_CLMUL_256 std::uint16_t folded_256(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    constexpr std::uint32_t W = 32;
    if (count < 4 * W) return folded_128(crc, bytes, count);
    const __m256i by_4w = constants_256(fold_by(4 * W * 8));
    __m256i a0 = _mm256_xor_si256(load_256(bytes), _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc)));
    __m256i a1 = load_256(bytes + W);
    __m256i a2 = load_256(bytes + 2 * W);
    __m256i a3 = load_256(bytes + 3 * W);
    bytes += 4 * W;
    count -= 4 * W;
    for (; count >= 4 * W; count -= 4 * W, bytes += 4 * W) {
        a0 = _mm256_xor_si256(folded_256(a0, by_4w), load_256(bytes));
        a1 = _mm256_xor_si256(folded_256(a1, by_4w), load_256(bytes + W));
        a2 = _mm256_xor_si256(folded_256(a2, by_4w), load_256(bytes + 2 * W));
        a3 = _mm256_xor_si256(folded_256(a3, by_4w), load_256(bytes + 3 * W));
    }
    __m256i x = _mm256_xor_si256(_mm256_xor_si256(folded_256(a0, constants_256(fold_by(3 * W * 8))),
                                                  folded_256(a1, constants_256(fold_by(2 * W * 8)))),
                                 _mm256_xor_si256(folded_256(a2, constants_256(fold_by(W * 8))), a3));
    const __m256i by_w = constants_256(fold_by(W * 8));
    for (; count >= W; count -= W, bytes += W) x = _mm256_xor_si256(folded_256(x, by_w), load_256(bytes));
    // Lane 0 (the earlier bytes) moved on by 128 bits onto lane 1.
    const __m128i joined = fold(_mm256_castsi256_si128(x), constants(FOLD_128), _mm256_extracti128_si256(x, 1));
    return finish(joined, bytes, count);
}

#define QUILLOW_CLMUL_512 __attribute__((target("avx512f,avx2,vpclmulqdq,pclmul")))

QUILLOW_CLMUL_512 inline __m512i constants_512(FoldBy f) {
    return _mm512_set_epi64(static_cast<long long>(f.high), static_cast<long long>(f.low),
                            static_cast<long long>(f.high), static_cast<long long>(f.low),
                            static_cast<long long>(f.high), static_cast<long long>(f.low),
                            static_cast<long long>(f.high), static_cast<long long>(f.low));
}

QUILLOW_CLMUL_512 inline __m512i xor3(__m512i a, __m512i b, __m512i c) {
    return _mm512_ternarylogic_epi64(a, b, c, 0x96);
}

// x moved on by the constants in by, plus next.
QUILLOW_CLMUL_512 inline __m512i fold_512(__m512i x, __m512i by, __m512i next) {
    return xor3(_mm512_clmulepi64_epi128(x, by, 0x00), _mm512_clmulepi64_epi128(x, by, 0x11), next);
}

QUILLOW_CLMUL_512 inline __m512i load_512(const std::uint8_t* bytes) {
    return _mm512_loadu_si512(reinterpret_cast<const void*>(bytes));
}

constexpr std::uint32_t W_512 = 64;

// Four registers of W bytes: the remainders of the text so far.
struct Folds512 {
    __m512i a0, a1, a2, a3;
};

QUILLOW_CLMUL_512 inline Folds512 first_step_512(std::uint16_t crc, const std::uint8_t* bytes) {
    constexpr std::uint32_t W = W_512;
    return {_mm512_xor_si512(load_512(bytes), _mm512_zextsi128_si512(_mm_cvtsi32_si128(crc))), load_512(bytes + W),
            load_512(bytes + 2 * W), load_512(bytes + 3 * W)};
}

// The registers moved on by every whole step of 4W bytes; the bytes left.
QUILLOW_CLMUL_512 inline std::uint32_t fold_steps_512(Folds512& f, const std::uint8_t*& bytes, std::uint32_t count) {
    constexpr std::uint32_t W = W_512;
    const __m512i by_4w = constants_512(fold_by(4 * W * 8));
    for (; count >= 4 * W; count -= 4 * W, bytes += 4 * W) {
        f.a0 = fold_512(f.a0, by_4w, load_512(bytes));
        f.a1 = fold_512(f.a1, by_4w, load_512(bytes + W));
        f.a2 = fold_512(f.a2, by_4w, load_512(bytes + 2 * W));
        f.a3 = fold_512(f.a3, by_4w, load_512(bytes + 3 * W));
    }
    return count;
}

// The four registers joined into one (by parallel folds of 3W, 2W and W bytes).
QUILLOW_CLMUL_512 inline __m512i join_512(const Folds512& f) {
    constexpr std::uint32_t W = W_512;
    const __m512i zero = _mm512_setzero_si512();
    return xor3(fold_512(f.a0, constants_512(fold_by(3 * W * 8)), f.a3),
                fold_512(f.a1, constants_512(fold_by(2 * W * 8)), zero),
                fold_512(f.a2, constants_512(fold_by(W * 8)), zero));
}

// The register's four lanes joined into 128 bits.
QUILLOW_CLMUL_512 inline __m128i lanes_512(__m512i x) {
    const __m512i zero = _mm512_setzero_si512();
    // Lanes 0, 1 and 2 moved on by 384, 256 and 128 bits onto lane 3.
    const FoldBy f384 = fold_by(384), f256 = fold_by(256);
    const __m512i by_lane = _mm512_set_epi64(0, 0, static_cast<long long>(FOLD_128.high), static_cast<long long>(FOLD_128.low),
                                             static_cast<long long>(f256.high), static_cast<long long>(f256.low),
                                             static_cast<long long>(f384.high), static_cast<long long>(f384.low));
    const __m512i moved = fold_512(x, by_lane, zero);  // lane 3 comes out 0
    // Zero-masked extractions: GCC 12's plain ones warn of an undefined operand.
    return _mm_xor_si128(
        _mm_xor_si128(_mm512_maskz_extracti32x4_epi32(0xF, moved, 0), _mm512_maskz_extracti32x4_epi32(0xF, moved, 1)),
        _mm_xor_si128(_mm512_maskz_extracti32x4_epi32(0xF, moved, 2), _mm512_maskz_extracti32x4_epi32(0xF, x, 3)));
}

QUILLOW_CLMUL_512 std::uint16_t folded_512(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    constexpr std::uint32_t W = W_512;
    if (count < 4 * W) return folded_256(crc, bytes, count);
    Folds512 f = first_step_512(crc, bytes);
    bytes += 4 * W;
    count = fold_steps_512(f, bytes, count - 4 * W);
    __m512i x = join_512(f);
    const __m512i by_w = constants_512(fold_by(W * 8));
    for (; count >= W; count -= W, bytes += W) x = fold_512(x, by_w, load_512(bytes));
    return finish(lanes_512(x), bytes, count);
}

// The stream's pieces of whole steps: the registers come from the state
// (or, at the first such piece, from the text and the CRC so far) and go
// back to it.
QUILLOW_CLMUL_512 void stream_steps_512(std::uint8_t* state, bool folding, std::uint16_t crc,
                                        const std::uint8_t* bytes, std::uint32_t count) {
    constexpr std::uint32_t W = W_512;
    Folds512 f;
    if (folding) {
        f = {_mm512_load_si512(state), _mm512_load_si512(state + W), _mm512_load_si512(state + 2 * W),
             _mm512_load_si512(state + 3 * W)};
    } else {
        f = first_step_512(crc, bytes);
        bytes += 4 * W;
        count -= 4 * W;
    }
    (void)fold_steps_512(f, bytes, count);
    _mm512_store_si512(state, f.a0);
    _mm512_store_si512(state + W, f.a1);
    _mm512_store_si512(state + 2 * W, f.a2);
    _mm512_store_si512(state + 3 * W, f.a3);
}

QUILLOW_CLMUL_512 std::uint16_t stream_value_512(const std::uint8_t* state) {
    constexpr std::uint32_t W = W_512;
    const Folds512 f{_mm512_load_si512(state), _mm512_load_si512(state + W), _mm512_load_si512(state + 2 * W),
                     _mm512_load_si512(state + 3 * W)};
    return reduce(lanes_512(join_512(f)));
}

// Asked once, as the program starts (a static local would need the C++
// runtime's guard).
Crc16Form find_best() {
    __builtin_cpu_init();  // this may run before the library's own start-up code
    if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse2")) return Crc16Form::sliced;
    if (!__builtin_cpu_supports("vpclmulqdq") || !__builtin_cpu_supports("avx2")) return Crc16Form::clmul128;
    if (!__builtin_cpu_supports("avx512f")) return Crc16Form::clmul256;
    return Crc16Form::clmul512;
}

const Crc16Form best_found = find_best();

}  // namespace

bool crc16_form_available(Crc16Form form) {
    switch (form) {
        case Crc16Form::best:
        case Crc16Form::sliced: return true;
        case Crc16Form::clmul128: return best_found != Crc16Form::sliced;
        case Crc16Form::clmul256: return best_found == Crc16Form::clmul256 || best_found == Crc16Form::clmul512;
        case Crc16Form::clmul512: return best_found == Crc16Form::clmul512;
    }
    return false;
}

std::uint16_t crc16_update_in(Crc16Form form, std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    switch (form == Crc16Form::best ? best_found : form) {
        case Crc16Form::clmul512: return folded_512(crc, bytes, count);
        case Crc16Form::clmul256: return folded_256(crc, bytes, count);
        case Crc16Form::clmul128: return folded_128(crc, bytes, count);
        default: return crc16_update_sliced(crc, bytes, count);
    }
}

#else

bool crc16_form_available(Crc16Form form) { return form == Crc16Form::best || form == Crc16Form::sliced; }

std::uint16_t crc16_update_in(Crc16Form, std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    return crc16_update_sliced(crc, bytes, count);
}

#endif

std::uint16_t crc16_update(std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    return crc16_update_in(Crc16Form::best, crc, bytes, count);
}

#if QUILLOW_CRC16_FOLDING

void Crc16Stream::update(const std::uint8_t* bytes, std::uint32_t count) {
    constexpr std::uint32_t STEP = 4 * W_512;
    if (best_found == Crc16Form::clmul512 && count != 0 && count % STEP == 0) {
        stream_steps_512(folded_, folding_, crc_, bytes, count);
        folding_ = true;
        return;
    }
    crc_ = crc16_update(value(), bytes, count);
    folding_ = false;
}

std::uint16_t Crc16Stream::value() const { return folding_ ? stream_value_512(folded_) : crc_; }

#else

void Crc16Stream::update(const std::uint8_t* bytes, std::uint32_t count) { crc_ = crc16_update(crc_, bytes, count); }

std::uint16_t Crc16Stream::value() const { return crc_; }

#endif

}  // namespace quillow
