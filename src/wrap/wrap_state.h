// Everything quillow-wrap holds while it runs: the buffers of reading,
// decoding and writing, the first bytes of the input, the output's name
// and the report line. One static instance (wrap_main.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "wrap/archive_form.h"
#include "wrap/binhex_text.h"
#include "wrap/input_reader.h"
#include "wrap/output_file.h"
#include "wrap/text_line.h"

namespace quillow {

// The longest output name: a host path of the longest POSIX length
// (PATH_MAX, 4096 with its NUL) and the ".SIT" after it.
inline constexpr std::uint32_t OUTPUT_NAME_SIZE = 4096 + 4;

struct WrapState {
    ReadBuffer read_buffer{};                                   // runs of the input file
    std::array<std::uint8_t, OUTPUT_BUFFER_SIZE> write_buffer{};  // runs of the output file
    BinHexText binhex;                                          // the BinHex decoder, with its 4 KB of output
    std::array<std::uint8_t, HEAD_SIZE> head{};                 // the first bytes of the input, or of its BinHex data fork
    std::array<char, OUTPUT_NAME_SIZE> output_name{};           // NUL-terminated
    TextLine line;                                              // the report line being made
};

}  // namespace quillow
