// The program's own failure codes, beside the DOS codes a host returns
// (platform/result.h). Each condition has a code of its own, apart from
// every code DOS has; the number the screen shows for one ("Error FFFF
// returned") is given only where that text is made (report_error).
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace quillow {

enum ProgramCode : ResultCode {
    CODE_REPORTED = INT16_MIN,  // already shown on the screen: callers show nothing more
    CODE_SKIPPED,               // the user skipped an output file at the prompt
    CODE_SHORT_HEADER,          // fewer than 112 bytes of a subfile header (reported there)
    CODE_STORED_FORK_SHORT,     // a stored fork ended before its expanded length
    CODE_TREE_TOO_BIG,          // a Huffman tree needed more than 512 nodes
    CODE_BAD_METHOD,            // a compression method other than 0 to 3
    CODE_LZW_NO_GROUP,          // no byte of an LZW code group could be read
    CODE_LZW_LOOP,              // the prefix links of an LZW code loop and never reach a byte
    CODE_LAST_OF_PROGRAM = CODE_LZW_LOOP,
};

// A failure its detector has already reported on the screen.
constexpr Status already_reported() { return Status::failure(CODE_REPORTED); }

}  // namespace quillow
