#include "decoders/rle_decoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/check.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The 32-byte scan is built where the compiler can target AVX2 for one
// function (GCC and clang on x86) and chosen at run time.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUILLOW_RLE_AVX2 1
#include <immintrin.h>
#else
#define QUILLOW_RLE_AVX2 0
#endif
// The 64-byte scan likewise, on x86-64 (its masks are 64-bit words) but not
// for Windows, where GCC cannot realign the stack for a 64-byte register it
// spills.
#if QUILLOW_RLE_AVX2 && defined(__x86_64__) && !defined(_WIN32)
#define QUILLOW_RLE_AVX512 1
#else
#define QUILLOW_RLE_AVX512 0
#endif

namespace quillow {

void RleDecoder::start() {
    repeat_pending = 0;
    last_byte = 0;
}

namespace {

// The rest of a run cut off by the previous call comes first.
void pending_run(RleDecoder& d, std::uint8_t* buffer, std::uint16_t n, std::uint16_t& written) {
    if (d.repeat_pending > 0) {
        const std::uint16_t k = std::min(d.repeat_pending, n);
        std::fill_n(buffer, k, d.last_byte);
        d.repeat_pending = static_cast<std::uint16_t>(d.repeat_pending - k);
        written = k;
    }
}

// A count byte read after an escape: a literal 0x90, or a run of count
// bytes whose first byte is already out, written as far as there is room.
void escaped(RleDecoder& d, std::uint8_t count, std::uint8_t* buffer, std::uint16_t n, std::uint16_t& written) {
    if (count == 0) {
        buffer[written++] = RLE_ESCAPE;
        d.last_byte = RLE_ESCAPE;
        return;
    }
    d.repeat_pending = static_cast<std::uint16_t>(count - 1);
    const std::uint16_t k = std::min(d.repeat_pending, static_cast<std::uint16_t>(n - written));
    std::fill_n(buffer + written, k, d.last_byte);
    d.repeat_pending = static_cast<std::uint16_t>(d.repeat_pending - k);
    written = static_cast<std::uint16_t>(written + k);
}

// One step of the literal decoder: a byte, or an escape with its count.
// Entry: written < n and repeat_pending is 0.
Status literal_step(RleDecoder& d, ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n, std::uint16_t& written) {
    QUILLOW_CHECK(written < n && d.repeat_pending == 0);
    const Result<std::uint8_t> b = next_input_byte(in);
    if (!b.ok) return b.status();
    if (b.value != RLE_ESCAPE) {
        buffer[written++] = b.value;
        d.last_byte = b.value;
        return Status::success();
    }
    const Result<std::uint8_t> count = next_input_byte(in);
    if (!count.ok) return count.status();
    escaped(d, count.value, buffer, n, written);
    return Status::success();
}

}  // namespace

Status RleDecoder::decode_literal(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n) {
    std::uint16_t written = 0;
    pending_run(*this, buffer, n, written);
    // Entry: repeat_pending is 0 whenever written < n.
    while (written < n) {
        if (const Status step = literal_step(*this, in, buffer, n, written); !step.ok) return step;
    }
    return Status::success();
}

namespace {

// The 16- and 32-byte forms of the scan: the escapes of a block of SIZE
// input bytes as a mask (bit i for byte i), a copy of SIZE bytes, and a
// fill of SIZE copies of a byte.
#if defined(__SSE2__)
struct Sse2Scan {
    static constexpr std::ptrdiff_t SIZE = 16;
    static std::uint64_t escapes(const std::uint8_t* from) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(RLE_ESCAPE)))));
    }
    static void copy(std::uint8_t* out, const std::uint8_t* from) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    }
    static void fill(std::uint8_t* out, std::uint8_t value) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi8(static_cast<char>(value)));
    }
};
#endif

#if QUILLOW_RLE_AVX2
struct Avx2Scan {
    static constexpr std::ptrdiff_t SIZE = 32;
    [[gnu::target("avx2")]] static std::uint64_t escapes(const std::uint8_t* from) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(RLE_ESCAPE)))));
    }
    [[gnu::target("avx2")]] static void copy(std::uint8_t* out, const std::uint8_t* from) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    }
    [[gnu::target("avx2")]] static void fill(std::uint8_t* out, std::uint8_t value) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_set1_epi8(static_cast<char>(value)));
    }
};

// Asked once, as the program starts (a static local would need the C++
// runtime's guard).
const bool avx2_found = [] {
    __builtin_cpu_init();  // this may run before the library's own start-up code
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

#if QUILLOW_RLE_AVX512
// The 64-byte form needs AVX-512 BW (byte compares into a mask register,
// byte-masked loads and stores) and BMI1/2 (the masks).
#define QUILLOW_RLE_AVX512_TARGET "avx2,avx512f,avx512bw,avx512vl,bmi,bmi2"
const bool avx512_found = [] {
    __builtin_cpu_init();  // this may run before the library's own start-up code
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("bmi2") != 0;
}();
#endif

// Where the state lies in pointers: the next input byte and the end of those
// delivered, the next output byte and the chunk's end, and the byte a run
// repeats (the last literal written).
struct RlePointers {
    const std::uint8_t* from;
    const std::uint8_t* from_end;
    std::uint8_t* out;
    std::uint8_t* out_end;
    std::uint8_t last;
};

// A run that a form's fill cannot take (longer than one fill, or past the
// chunk's end): as much as the room holds, the rest left waiting. True
// when nothing waits.
inline bool long_run(std::uint8_t*& out, std::uint8_t* out_end, unsigned run, std::uint8_t last, RleDecoder& d) {
    const auto left = static_cast<unsigned>(out_end - out);
    const unsigned n = run < left ? run : left;
    std::memset(out, last, n);
    out += n;
    d.repeat_pending = static_cast<std::uint16_t>(run - n);
    return d.repeat_pending == 0;
}

// The input in blocks of SIZE bytes from `from` on, one load and compare
// each. A block without an escape is copied whole, a branch taken block
// after block in plain data, so the next load need not wait for this one's
// search. A block's escapes are taken one after another from its mask, so
// finding the next one waits on no load: each copies the plain bytes up to
// it (SIZE bytes stored from where the last one ended, those past them
// written over later) and fills its own bytes (SIZE stored: the run's
// copies of last), or writes a literal 90h; a run longer than a fill takes
// a branch of its own and ends the call when it does not fit. The next
// block begins after the last escape taken. Each step's stores end within
// 2 * SIZE of where it began and the next step's cover what it wrote past
// its bytes, so only a call's final bytes are ever left, and the narrower
// forms and the byte loop write those. Runs while 2 * SIZE input bytes are
// delivered from `from` (a copy loads from anywhere in the block; an
// escape's count byte lies at most one byte past it) and 2 * SIZE bytes of
// the chunk are left.
template <class Scan>
[[gnu::always_inline]] inline void run_blocks(RlePointers& p, RleDecoder& d) {
    constexpr std::ptrdiff_t SIZE = Scan::SIZE;
    // Locals: a store through out may alias anything reached by reference.
    const std::uint8_t* from = p.from;
    std::uint8_t* out = p.out;
    std::uint8_t last = p.last;
    const std::ptrdiff_t in_room = p.from_end - from;
    const std::ptrdiff_t out_room = p.out_end - out;
    const std::uint8_t* const from_limit = from + (in_room - 2 * SIZE);  // a block from here on loads within the delivered bytes
    std::uint8_t* const out_limit = out + (out_room - 2 * SIZE);         // a step from here on stores within the chunk
    if (in_room >= 2 * SIZE && out_room >= 2 * SIZE) {
        while (from <= from_limit && out <= out_limit) {
            std::uint64_t mask = Scan::escapes(from);
            if (mask == 0) {
                QUILLOW_CHECK(from + SIZE <= p.from_end && out + SIZE <= p.out_end);
                Scan::copy(out, from);
                from += SIZE;
                out += SIZE;
                last = from[-1];
                continue;
            }
            const std::uint8_t* const block = from;
            do {
                const auto at = static_cast<unsigned>(std::countr_zero(mask));
                const std::uint8_t* const escape = block + at;
                QUILLOW_CHECK(from <= escape && escape + 1 < p.from_end && from + SIZE <= p.from_end &&
                              out + (escape - from) + SIZE <= p.out_end);
                Scan::copy(out, from);  // the plain bytes [from, escape)
                out += escape - from;
                last = escape != from ? escape[-1] : last;
                const unsigned count = escape[1];
                from = escape + 2;
                if (count == 0) {
                    *out++ = RLE_ESCAPE;
                    last = RLE_ESCAPE;
                } else if (count - 1u <= static_cast<unsigned>(SIZE)) {
                    QUILLOW_CHECK(out + SIZE <= p.out_end);
                    Scan::fill(out, last);
                    out += count - 1u;
                } else if (!long_run(out, p.out_end, count - 1u, last, d)) {
                    break;  // the chunk is full
                }
                mask &= at + 2 < 64 ? ~std::uint64_t{0} << (at + 2) : 0;  // a count byte of 90h is no escape
            } while (mask != 0 && out <= out_limit);
            if (d.repeat_pending != 0) break;
        }
    }
    p.from = from;
    p.out = out;
    p.last = last;
}

// Copies n (0 to 64) bytes, nothing beside them: two stores of a power of
// two that overlap when n is not one.
inline void copy_up_to_64(std::uint8_t* to, const std::uint8_t* from, unsigned n) {
    const auto pair = [&](auto word) {
        constexpr unsigned W = sizeof word;
        std::memcpy(&word, from, W);
        std::memcpy(to, &word, W);
        std::memcpy(&word, from + n - W, W);
        std::memcpy(to + n - W, &word, W);
    };
    struct Block16 { std::uint64_t a, b; };
    struct Block32 { Block16 a, b; };
    if (n >= 32) pair(Block32{});
    else if (n >= 16) pair(Block16{});
    else if (n >= 8) pair(std::uint64_t{});
    else if (n >= 4) pair(std::uint32_t{});
    else if (n >= 2) pair(std::uint16_t{});
    else if (n == 1) to[0] = from[0];
}

// The ends, where run_blocks stops, exactly: steps of SIZE bytes over a
// copy of the next bytes delivered (zeros past them: no escape) and into a
// scratch output, so that nothing is read past the bytes delivered and
// nothing written past the call's n; a step takes its plain bytes as far as
// the room and the bytes delivered go. Runs until the chunk is full, a run
// is cut off by its end (the rest waits), or the input needs a refill (every
// byte delivered taken, or an escape whose count byte is not delivered).
template <class Scan>
[[gnu::always_inline]] inline void run_exact(RlePointers& p, RleDecoder& d) {
    constexpr std::ptrdiff_t SIZE = Scan::SIZE;
    constexpr std::ptrdiff_t SPAN = 2 * SIZE;  // bytes of each side a round takes at most
    std::uint8_t in[SPAN + SIZE];              // the bytes delivered, then zeros: a block from any byte taken
    std::uint8_t out[SPAN + 256];              // and a fill or a run of 254 past the last byte made
    while (p.out < p.out_end && p.from < p.from_end) {
        const auto in_n = static_cast<unsigned>(std::min(p.from_end - p.from, SPAN));
        const auto room = static_cast<unsigned>(p.out_end - p.out);
        const unsigned out_n = std::min(room, static_cast<unsigned>(SPAN));  // plain bytes this round; a run may go on to room
        copy_up_to_64(in, p.from, in_n);
        std::memset(in + in_n, 0, SIZE);  // a block from any byte taken: zeros after the last
        unsigned taken = 0;
        unsigned made = 0;
        bool refill = false;  // an escape whose count byte is not delivered
        while (made < out_n && taken < in_n) {
            const auto at = static_cast<unsigned>(std::countr_zero(Scan::escapes(in + taken) | std::uint64_t{1} << SIZE));
            const unsigned plain = std::min({at, in_n - taken, out_n - made});
            QUILLOW_CHECK(taken + static_cast<std::size_t>(SIZE) <= sizeof in && made + static_cast<std::size_t>(SIZE) <= sizeof out);
            Scan::copy(out + made, in + taken);
            if (plain != 0) p.last = in[taken + plain - 1];
            made += plain;
            taken += plain;
            if (made == out_n || taken == in_n) break;
            if (at == static_cast<unsigned>(SIZE)) continue;  // no escape in this block
            // The escape at taken.
            if (taken + 1 == in_n) {
                refill = true;
                break;
            }
            const unsigned count = in[taken + 1];
            taken += 2;
            if (count == 0) {
                out[made++] = RLE_ESCAPE;
                p.last = RLE_ESCAPE;
                continue;
            }
            const unsigned run = count - 1u;
            const unsigned k = std::min(run, room - made);
            QUILLOW_CHECK(made + k <= sizeof out && made + static_cast<std::size_t>(SIZE) <= sizeof out);
            if (k <= static_cast<unsigned>(SIZE)) {
                Scan::fill(out + made, p.last);
            } else {
                std::memset(out + made, p.last, k);
            }
            made += k;
            d.repeat_pending = static_cast<std::uint16_t>(run - k);
            if (d.repeat_pending != 0) break;
        }
        copy_up_to_64(p.out, out, made <= 64 ? made : 0);
        if (made > 64) std::memcpy(p.out, out, made);
        p.out += made;
        p.from += taken;
        if (refill || d.repeat_pending != 0) break;
    }
}

#if QUILLOW_RLE_AVX2
[[gnu::target("avx2"), gnu::noinline]] void run_avx2(RlePointers& p, RleDecoder& d) {
    run_blocks<Avx2Scan>(p, d);
    if (d.repeat_pending == 0) run_exact<Avx2Scan>(p, d);
}
#endif

#if QUILLOW_RLE_AVX512
// The mask of the low n of 64 bytes, n <= 64.
[[gnu::target(QUILLOW_RLE_AVX512_TARGET)]] inline std::uint64_t low(std::uint64_t n) {
    return _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n));
}

// a when the condition holds, else b, by arithmetic: no branch on the data.
inline std::uint8_t pick(bool condition, std::uint8_t a, std::uint8_t b) {
    const auto m = static_cast<std::uint8_t>(-static_cast<int>(condition));
    return static_cast<std::uint8_t>((a & m) | (b & ~m));
}

// The run an escape's count byte asks for, when the escape is present (0
// when not): count - 1 more of the last byte, or, for a count of 0, a run
// of one 90h that becomes the last byte. By arithmetic: no branch on the
// data.
inline unsigned escape_run(unsigned count, bool present, std::uint8_t& last) {
    const unsigned literal = (count - 1u) >> 31;
    last = pick((literal & static_cast<unsigned>(present)) != 0, RLE_ESCAPE, last);
    return (count - 1u + 2 * literal) & (0u - static_cast<unsigned>(present));
}

// One far step of the 64-byte form: the escape at block + at, or, when the
// mask is empty (at is 64), the plain bytes up to the block's end. It copies
// 64 bytes from `from` (the plain bytes up to the escape, those past them
// written over later) and fills 64 copies of its byte (a run of 0 when there
// is no escape), so the steps of a block need no branch on how many escapes
// it has. A literal 90h is a run of one 90h that becomes the last byte (by
// arithmetic). False when a long run is cut off by the chunk's end.
struct FarStep {
    const std::uint8_t* from;
    std::uint8_t* out;
    std::uint64_t mask;
    std::uint8_t last;
};

[[gnu::target(QUILLOW_RLE_AVX512_TARGET), gnu::always_inline]] inline bool far_step(FarStep& s, const std::uint8_t* block,
                                                                                const std::uint8_t* from_end,
                                                                                std::uint8_t* out_end, RleDecoder& d) {
    const auto at = static_cast<unsigned>(_tzcnt_u64(s.mask));
    const unsigned present = at < 64 ? 1u : 0u;
    // No escape: the block's end, or from itself when a count byte lay past it.
    const std::uint8_t* const escape = std::max(block + at, s.from);
    QUILLOW_CHECK(s.from <= escape && escape + 1 < from_end && s.from + 64 <= from_end &&
                  s.out + (escape - s.from) + 64 <= out_end);
    _mm512_storeu_si512(s.out, _mm512_loadu_si512(s.from));
    s.out += escape - s.from;
    s.last = escape != s.from ? escape[-1] : s.last;
    const unsigned count = escape[1];
    s.from = escape + 2 * present;
    const unsigned run = escape_run(count, present != 0, s.last);
    s.mask = _blsr_u64(s.mask) & ~(std::uint64_t{2} << (at & 63));  // a count byte of 90h is no escape (none left when at is 64)
    if (run <= 64) {
        _mm512_storeu_si512(s.out, _mm512_set1_epi8(static_cast<char>(s.last)));
        s.out += run;
        return true;
    }
    return long_run(s.out, out_end, run, s.last, d);
}

// The 64-byte form, one loop to the very ends. A block of 64 bytes (fewer
// at the end of those delivered) is loaded, masked to the bytes delivered,
// and compared once. Far from the ends (FAR_IN bytes delivered from the
// block on, FAR_OUT of room before each step) its escapes are taken two
// far_steps at a time, the second a copy to the block's end when there is
// only one, so only a block of three escapes or more takes the loop's
// branch back; the next block begins where the last step ended. Near the
// ends every load and store is masked to its bytes instead, so none is read
// past the bytes delivered nor written past the call's n, and there are no
// exact ends to run apart: the plain bytes up to an escape are copied as
// far as the room goes, and the block is taken to its end. A run longer
// than 64 or past the room takes a memset and leaves its rest waiting. Runs
// until the chunk is full, a run is cut off, or the input needs a refill
// (every byte delivered taken, or an escape whose count byte is not
// delivered), where run_exact stops.
[[gnu::target(QUILLOW_RLE_AVX512_TARGET), gnu::noinline]] void run_avx512(RlePointers& p, RleDecoder& d) {
    const std::uint8_t* from = p.from;
    std::uint8_t* out = p.out;
    std::uint8_t last = p.last;
    const std::uint8_t* const from_end = p.from_end;
    std::uint8_t* const out_end = p.out_end;
    // A far step loads 64 bytes from at most 65 past the block (after an
    // escape at its last byte) and stores 64 from at most 63 past out (the
    // plain bytes before an escape, or after one to the block's end).
    constexpr std::ptrdiff_t FAR_IN = 65 + 64;
    constexpr std::ptrdiff_t FAR_OUT = 63 + 64;
    const __m512i escape_bytes = _mm512_set1_epi8(static_cast<char>(RLE_ESCAPE));
    while (out < out_end && from < from_end) {
        const std::uint8_t* const block = from;
        const auto in_n = static_cast<std::uint64_t>(std::min<std::ptrdiff_t>(from_end - block, 64));
        const __m512i bytes = _mm512_maskz_loadu_epi8(low(in_n), block);
        std::uint64_t mask = _mm512_cmpeq_epi8_mask(bytes, escape_bytes);
        if (from_end - block >= FAR_IN && out_end - out >= FAR_OUT) {
            if (mask == 0) {
                _mm512_storeu_si512(out, bytes);
                from += 64;
                out += 64;
                last = from[-1];
                continue;
            }
            FarStep s{from, out, mask, last};
            bool going = true;
            for (;;) {
                going = far_step(s, block, from_end, out_end, d);
                if (!going || out_end - s.out < FAR_OUT) break;
                going = far_step(s, block, from_end, out_end, d);
                if (!going || s.mask == 0 || out_end - s.out < FAR_OUT) break;
            }
            from = s.from;
            out = s.out;
            last = s.last;
            if (!going) goto done;
            continue;  // the next block begins where the last step ended
        }
        for (;;) {
            const std::uint64_t at = std::min<std::uint64_t>(_tzcnt_u64(mask), in_n);  // in_n: no escape left
            const auto plain = static_cast<std::uint64_t>(block + at - from);
            const std::uint64_t k = std::min(plain, static_cast<std::uint64_t>(out_end - out));
            QUILLOW_CHECK(from + k <= from_end && out + k <= out_end);
            _mm512_mask_storeu_epi8(out, low(k), _mm512_maskz_loadu_epi8(low(k), from));
            if (k != 0) last = from[k - 1];
            from += k;
            out += k;
            if (out == out_end || at == in_n) break;  // the chunk is full, or the block taken
            // The escape at from; out < out_end.
            if (from_end - from < 2) goto done;  // its count byte is in the next block
            const unsigned count = from[1];
            from += 2;
            const unsigned run = escape_run(count, true, last);
            if (run <= 64 && run <= static_cast<unsigned>(out_end - out)) {
                _mm512_mask_storeu_epi8(out, low(run), _mm512_set1_epi8(static_cast<char>(last)));
                out += run;
            } else if (!long_run(out, out_end, run, last, d)) {
                goto done;
            }
            mask &= at + 2 < 64 ? ~std::uint64_t{0} << (at + 2) : 0;  // a count byte of 90h is no escape
            if (from >= block + in_n) break;                          // the count byte was the block's last
        }
    }
done:
    p.from = from;
    p.out = out;
    p.last = last;
}
#endif

// Eight bytes a step on a little-endian host, the 64-bit form: a byte of
// word ^ 9090..h is zero at an escape, and the lowest flag of
// (x - ones) & ~x & 8080..h is exact (a borrow runs only upward, past it),
// which is the first escape; the word is stored whole, its bytes past the
// escape written over later. An escape whose count byte is delivered is
// taken here, a short run with two 8-byte stores.
void run_words(RlePointers& p, RleDecoder& d) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    RlePointers q = p;
    while (q.from_end - q.from >= 8 && q.out_end - q.out >= 8) {
        std::uint64_t word;
        std::memcpy(&word, q.from, sizeof word);
        std::memcpy(q.out, &word, sizeof word);
        const std::uint64_t x = word ^ (ones * RLE_ESCAPE);
        const std::uint64_t flags = (x - ones) & ~x & (ones << 7);
        if (flags == 0) {
            q.last = q.from[7];
            q.from += 8;
            q.out += 8;
            continue;
        }
        const auto at = static_cast<std::size_t>(std::countr_zero(flags) / 8);
        if (at != 0) q.last = q.from[at - 1];
        q.from += at;
        q.out += at;
        // Entry: out < out_end and *from is an escape.
        QUILLOW_CHECK(q.out < q.out_end && *q.from == RLE_ESCAPE);
        if (q.from_end - q.from < 2) break;  // its count byte is in the next block
        const std::uint8_t count = q.from[1];
        q.from += 2;
        if (count == 0) {
            *q.out++ = RLE_ESCAPE;
            q.last = RLE_ESCAPE;
            continue;
        }
        const auto room = static_cast<std::size_t>(q.out_end - q.out);
        const std::size_t run = count - 1u;
        if (run <= 16 && room >= 16) {
            const std::uint64_t fill = ones * q.last;
            std::memcpy(q.out, &fill, sizeof fill);
            std::memcpy(q.out + 8, &fill, sizeof fill);
            q.out += run;
            continue;
        }
        if (!long_run(q.out, q.out_end, static_cast<unsigned>(run), q.last, d)) break;
    }
    p = q;
}

// A byte at a time near the ends, as far as the bytes delivered go: an
// escape whose count byte is in the next block is left for the refill.
void run_bytes(RlePointers& p, RleDecoder& d) {
    RlePointers q = p;
    while (q.out < q.out_end && q.from < q.from_end) {
        const std::uint8_t b = *q.from;
        if (b != RLE_ESCAPE) {
            *q.out++ = b;
            ++q.from;
            q.last = b;
            continue;
        }
        if (q.from_end - q.from < 2) break;  // the count byte is in the next block
        const std::uint8_t count = q.from[1];
        q.from += 2;
        if (count == 0) {
            *q.out++ = RLE_ESCAPE;
            q.last = RLE_ESCAPE;
            continue;
        }
        if (!long_run(q.out, q.out_end, count - 1u, q.last, d)) break;
    }
    p = q;
}

}  // namespace

bool rle_scan_available(RleScan scan) {
    switch (scan) {
#if QUILLOW_RLE_AVX512
        case RleScan::avx512: return avx512_found;
#else
        case RleScan::avx512: return false;
#endif
#if QUILLOW_RLE_AVX2
        case RleScan::avx2: return avx2_found;
#else
        case RleScan::avx2: return false;
#endif
#if defined(__SSE2__)
        case RleScan::sse2: return true;
#else
        case RleScan::sse2: return false;
#endif
        case RleScan::words: return std::endian::native == std::endian::little;
        default: return true;
    }
}

// The fast path works on pointers into the input buffer and the output: the
// widest scan the processor has while there is room for its blocks, then
// the narrower ones, then a byte at a time near the ends (see run_blocks).
// Whatever needs a refill (the buffer used up, a count byte in the next
// block) takes a literal step, which refills as read_byte would: the bytes
// taken, the reads and the record stay those of the literal decoder, and a
// failed call's bytes past the failure count for nothing.
Status RleDecoder::decode(ArchiveInput& in, std::uint8_t* buffer, std::uint16_t n, RleScan scan) {
#if QUILLOW_RLE_AVX512
    const bool use_avx512 = scan == RleScan::avx512 || (scan == RleScan::best && avx512_found);
#endif
#if QUILLOW_RLE_AVX2
    const bool use_avx2 = scan == RleScan::avx2 || (scan == RleScan::best && avx2_found);
#endif
    const bool use_sse2 = scan != RleScan::words && scan != RleScan::bytes;
    const bool use_words = scan != RleScan::bytes && std::endian::native == std::endian::little;
    (void)use_sse2;
    std::uint16_t written = 0;
    pending_run(*this, buffer, n, written);
    RlePointers p{nullptr, nullptr, buffer + written, buffer + n, last_byte};
    // Entry: repeat_pending is 0 whenever out < out_end.
    while (p.out < p.out_end) {
        QUILLOW_CHECK(repeat_pending == 0);
        p.from = in.input_buffer.data() + in.input_index;
        p.from_end = in.input_buffer.data() + in.input_count;
        // The widest form this build and processor have, each with its own
        // exact ends; the 8-byte and byte forms end with the byte loop.
#if QUILLOW_RLE_AVX512
        if (use_avx512) {
            run_avx512(p, *this);
        } else
#endif
#if QUILLOW_RLE_AVX2
        if (use_avx2) {
            run_avx2(p, *this);
        } else
#endif
#if defined(__SSE2__)
        if (use_sse2) {
            run_blocks<Sse2Scan>(p, *this);
            if (repeat_pending == 0) run_exact<Sse2Scan>(p, *this);
        } else
#endif
        {
            if (use_words) run_words(p, *this);
            if (repeat_pending == 0) run_bytes(p, *this);
        }
        in.input_index = static_cast<std::uint16_t>(p.from - in.input_buffer.data());
        if (p.out == p.out_end) break;
        // A refill, or an escape whose count byte lies past the buffer.
        last_byte = p.last;
        written = static_cast<std::uint16_t>(p.out - buffer);
        const Status step = literal_step(*this, in, buffer, n, written);
        p.out = buffer + written;
        p.last = last_byte;
        if (!step.ok) return step;
    }
    last_byte = p.last;
    return Status::success();
}

}  // namespace quillow
