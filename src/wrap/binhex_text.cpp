#include "wrap/binhex_text.h"

namespace quillow {

namespace {

constexpr std::uint8_t SKIP = 64;     // white space between characters
constexpr std::uint8_t CLOSE = 65;    // the closing ':'
constexpr std::uint8_t INVALID = 255;
constexpr std::uint8_t RUN_MARK = 0x90;

// The 64 characters of BinHex 4.0, each at its value.
constexpr char ALPHABET[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
static_assert(sizeof ALPHABET - 1 == 64);

constexpr std::array<std::uint8_t, 256> CHARACTER_VALUES = [] {
    std::array<std::uint8_t, 256> values{};
    for (auto& v : values) v = INVALID;
    for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<std::uint8_t>(ALPHABET[i])] = i;
    values['\r'] = values['\n'] = values['\t'] = values[' '] = SKIP;
    values[':'] = CLOSE;
    return values;
}();

void flush(BinHexText& text, ByteSink& sink) {
    if (text.pending == 0) return;
    sink.take(text.out.data(), text.pending);
    text.pending = 0;
}

void stop(BinHexText& text, BinHexTextProblem problem, std::uint8_t byte, std::uint64_t offset) {
    text.problem = problem;
    text.problem_offset = offset;
    text.problem_byte = byte;
    text.phase = BinHexText::Phase::done;
}

// The text between the colons, from bytes[at] on; returns where it stopped
// (the closing ':' taken, a problem, or the end of the run). The record's
// fields live in locals here: every store into the output buffer could
// otherwise change them, as far as the compiler knows, and each would be
// read again per character.
std::uint32_t decode_text(BinHexText& text, const std::uint8_t* bytes, std::uint32_t at, std::uint32_t count,
                          ByteSink& sink) {
    std::uint32_t bits = text.bits;
    unsigned bit_count = text.bit_count;
    bool count_next = text.count_next;
    bool have_last = text.have_last;
    std::uint8_t last = text.last;
    std::uint32_t pending = text.pending;
    std::uint8_t* const out = text.out.data();
    constexpr std::uint32_t OUT_SIZE = sizeof text.out;
    const auto put = [&](std::uint8_t byte) {
        if (pending == OUT_SIZE) {
            sink.take(out, pending);
            pending = 0;
        }
        out[pending++] = byte;
    };
    for (; at < count; ++at) {
        const std::uint8_t value = CHARACTER_VALUES[bytes[at]];
        if (value >= SKIP) {
            if (value == SKIP) continue;
            if (value == CLOSE) {
                text.phase = BinHexText::Phase::done;
                ++at;
            } else {
                stop(text, BinHexTextProblem::bad_character, bytes[at], text.offset + at);
            }
            break;
        }
        bits = (bits << 6) | value;
        bit_count += 6;
        if (bit_count < 8) continue;
        bit_count -= 8;
        const auto byte = static_cast<std::uint8_t>(bits >> bit_count);
        bits &= (1u << bit_count) - 1;
        // Undo the run-length coding.
        if (count_next) {
            count_next = false;
            if (byte == 0) {
                put(RUN_MARK);
                last = RUN_MARK;
                have_last = true;
            } else if (!have_last) {
                stop(text, BinHexTextProblem::run_first, RUN_MARK, text.offset + at);
                ++at;
                break;
            } else {
                for (std::uint8_t copies = 1; copies < byte; ++copies) put(last);
            }
        } else if (byte == RUN_MARK) {
            count_next = true;
        } else {
            put(byte);
            last = byte;
            have_last = true;
        }
    }
    text.bits = bits;
    text.bit_count = static_cast<std::uint8_t>(bit_count);
    text.count_next = count_next;
    text.have_last = have_last;
    text.last = last;
    text.pending = pending;
    return at;
}

}  // namespace

void binhex_text_start(BinHexText& text) { text = BinHexText{}; }

void binhex_text_decode(BinHexText& text, const std::uint8_t* bytes, std::uint32_t count, ByteSink& sink) {
    std::uint32_t i = 0;
    while (i < count && text.phase != BinHexText::Phase::done) {
        const std::uint8_t c = bytes[i];
        switch (text.phase) {
        case BinHexText::Phase::tag:
            // The tag's first character occurs in it only once, so a
            // mismatch restarts the match at this very character.
            if (c == static_cast<std::uint8_t>(BINHEX_TAG[text.tag_matched])) {
                if (++text.tag_matched == BINHEX_TAG_LENGTH) text.phase = BinHexText::Phase::colon;
            } else {
                text.tag_matched = c == static_cast<std::uint8_t>(BINHEX_TAG[0]) ? 1 : 0;
            }
            ++i;
            break;
        case BinHexText::Phase::colon:
            if (c == ':') text.phase = BinHexText::Phase::text;
            ++i;
            break;
        case BinHexText::Phase::text:
            i = decode_text(text, bytes, i, count, sink);
            break;
        case BinHexText::Phase::done:
            break;
        }
    }
    text.offset += i;
    flush(text, sink);
}

}  // namespace quillow
