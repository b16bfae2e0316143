// Reading an input file in large runs: a range of its bytes as they are,
// or the whole of it as BinHex text, decoded down to its data fork.
#pragma once

#include <array>
#include <cstdint>

#include "platform/file_access.h"
#include "wrap/binhex_layout.h"
#include "wrap/binhex_text.h"
#include "wrap/byte_sink.h"

namespace quillow {

inline constexpr std::uint32_t READ_BUFFER_SIZE = 65536;
using ReadBuffer = std::array<std::uint8_t, READ_BUFFER_SIZE>;

// Bytes [begin, begin + length) of the file into sink; fewer when the file
// ends first (the caller counts them). A failed read is its code.
Status read_range(FileAccess& files, FileId file, std::uint64_t begin, std::uint64_t length, ReadBuffer& buffer,
                  ByteSink& sink);

// What a run over a BinHex file found.
struct BinHexRun {
    bool tag_found = false;  // the "(This file must be converted with BinHex 4.0)" line
    bool text_found = false; // and the ':' after it
    bool complete = false;   // every part read, every CRC right
    bool head_read = false;  // with data_needed: the header and as much of the data fork read, no problem met
    BinHexTextProblem text_problem = BinHexTextProblem::none;
    std::uint64_t problem_offset = 0;  // with a text problem: where in the file
    std::uint8_t problem_byte = 0;
    BinHexLayoutProblem layout_problem = BinHexLayoutProblem::none;
    BinHexPart part = BinHexPart::header;  // where the text ended early, or whose CRC failed
    std::uint64_t part_read = 0;
    std::uint64_t part_length = 0;
    std::uint16_t stored_crc = 0;
    std::uint16_t computed_crc = 0;
    BinHexFacts facts;       // once the header was read
};

// Decodes the file from its start, its data fork into data_fork; stops
// reading at the end of the resource fork's CRC, at a problem, or (with
// data_needed) once the header and that many bytes of the data fork (or
// all of it) have been decoded.
inline constexpr std::uint64_t WHOLE_FILE = UINT64_MAX;
Status read_binhex(FileAccess& files, FileId file, ReadBuffer& buffer, BinHexText& text, ByteSink& data_fork,
                   BinHexRun& run, std::uint64_t data_needed = WHOLE_FILE);

}  // namespace quillow
