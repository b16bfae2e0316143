// Where the archive of an input is: the forms told apart by its first
// bytes (a bare archive, MacBinary of any version, StuffIt 5 and later),
// and BinHex 4.0 decoded far enough to tell its data fork's; with what the
// input says of the file (its Finder name, flags and dates) for the header
// written in front of it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/file_access.h"
#include "wrap/text_line.h"
#include "wrap/wrap_state.h"
#include "wrap/wrapper_header.h"

namespace quillow {

enum class Container : std::uint8_t { file, binhex };

struct FoundArchive {
    Container container = Container::file;
    std::uint64_t begin = 0;   // in the file, or in the BinHex data fork
    std::uint64_t length = 0;
    FinderInfo info;           // for the header written
    bool binhex = false;       // the form, for the report
    std::array<std::uint8_t, 4> binhex_type{};
    std::array<std::uint8_t, 4> binhex_creator{};
    std::uint8_t macbinary_version = 0;  // 0: no MacBinary header
    std::array<std::uint8_t, 4> macbinary_type{};
    std::array<std::uint8_t, 4> macbinary_creator{};
};

// Finds the archive in input (open, a regular file), named name on the
// command line. False when there is none to take: the state's line then
// holds the refusal, begun with begin_report.
bool find_archive(WrapState& state, FileAccess& files, const char* name, const OpenedFile& input, FoundArchive& found);

// "bare archive", "MacBinary II file (SITD/SIT!)", "BinHex 4.0 file (...) holding a ...".
void append_form(TextLine& line, const FoundArchive& found);

}  // namespace quillow
