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

void give(BinHexText& text, std::uint8_t byte, ByteSink& sink) {
    if (text.pending == text.out.size()) flush(text, sink);
    text.out[text.pending++] = byte;
}

void stop(BinHexText& text, BinHexTextProblem problem, std::uint8_t byte) {
    text.problem = problem;
    text.problem_offset = text.offset;
    text.problem_byte = byte;
    text.phase = BinHexText::Phase::done;
}

// One byte of the 8-bit stream, before the run-length coding is undone.
void take_coded(BinHexText& text, std::uint8_t byte, ByteSink& sink) {
    if (text.count_next) {
        text.count_next = false;
        if (byte == 0) {
            give(text, RUN_MARK, sink);
            text.last = RUN_MARK;
            text.have_last = true;
            return;
        }
        if (!text.have_last) {
            stop(text, BinHexTextProblem::run_first, RUN_MARK);
            return;
        }
        for (std::uint8_t copies = 1; copies < byte; ++copies) give(text, text.last, sink);
        return;
    }
    if (byte == RUN_MARK) {
        text.count_next = true;
        return;
    }
    give(text, byte, sink);
    text.last = byte;
    text.have_last = true;
}

}  // namespace

void binhex_text_start(BinHexText& text) { text = BinHexText{}; }

void binhex_text_decode(BinHexText& text, const std::uint8_t* bytes, std::uint32_t count, ByteSink& sink) {
    for (std::uint32_t i = 0; i < count && text.phase != BinHexText::Phase::done; ++i, ++text.offset) {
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
            break;
        case BinHexText::Phase::colon:
            if (c == ':') text.phase = BinHexText::Phase::text;
            break;
        case BinHexText::Phase::text: {
            const std::uint8_t value = CHARACTER_VALUES[c];
            if (value == SKIP) break;
            if (value == CLOSE) {
                text.phase = BinHexText::Phase::done;
                break;
            }
            if (value == INVALID) {
                stop(text, BinHexTextProblem::bad_character, c);
                break;
            }
            text.bits = (text.bits << 6) | value;
            text.bit_count = static_cast<std::uint8_t>(text.bit_count + 6);
            if (text.bit_count >= 8) {
                text.bit_count = static_cast<std::uint8_t>(text.bit_count - 8);
                take_coded(text, static_cast<std::uint8_t>(text.bits >> text.bit_count), sink);
                text.bits &= (1u << text.bit_count) - 1;
            }
            break;
        }
        case BinHexText::Phase::done:
            break;
        }
    }
    flush(text, sink);
}

}  // namespace quillow
