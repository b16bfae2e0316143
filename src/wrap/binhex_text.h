// BinHex 4.0 text to bytes: finds the line "(This file must be converted
// with BinHex 4.0)", reads the 6-bit characters between the ':' after it
// and the closing ':', and undoes BinHex's run-length coding (90h, then a
// count: 0 stands for a 90h byte itself, n for n copies in all of the byte
// before). Resumable at any character, so the text can come in any pieces.
#pragma once

#include <array>
#include <cstdint>

#include "wrap/byte_sink.h"

namespace quillow {

inline constexpr char BINHEX_TAG[] = "(This file must be converted with BinHex 4.0)";
inline constexpr std::uint32_t BINHEX_TAG_LENGTH = sizeof BINHEX_TAG - 1;

enum class BinHexTextProblem : std::uint8_t {
    none,
    bad_character,  // a byte that is neither a BinHex character nor white space
    run_first,      // a run-length code with no byte before it to repeat
};

// The decoder's state record. It moves from looking for the tag line, to
// looking for the ':' that opens the text, to the text itself, and is done
// at the closing ':' (or at a problem, which stops it).
struct BinHexText {
    enum class Phase : std::uint8_t { tag, colon, text, done };
    Phase phase = Phase::tag;
    std::uint8_t tag_matched = 0;  // bytes of BINHEX_TAG matched so far, 0 to its length
    std::uint32_t bits = 0;        // characters' bits not yet made into a byte (the low bit_count)
    std::uint8_t bit_count = 0;    // 0 to 7 between characters
    bool count_next = false;       // a 90h was decoded: the next byte is its count
    bool have_last = false;        // some byte has been given out
    std::uint8_t last = 0;         // the byte given out last: the one a run repeats
    std::uint64_t offset = 0;      // offset in the file of the next character read
    BinHexTextProblem problem = BinHexTextProblem::none;
    std::uint64_t problem_offset = 0;  // where the problem's character stands
    std::uint8_t problem_byte = 0;
    std::uint32_t pending = 0;                 // bytes in out not yet handed on
    std::array<std::uint8_t, 4096> out{};      // the decoded bytes, handed on in runs
};

void binhex_text_start(BinHexText& text);
// Decodes count bytes of the file into sink; stops at the closing ':' or
// at a problem. Everything decoded has been handed on when it returns.
void binhex_text_decode(BinHexText& text, const std::uint8_t* bytes, std::uint32_t count, ByteSink& sink);

}  // namespace quillow
