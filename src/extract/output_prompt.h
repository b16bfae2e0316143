// Asking for the name of an output file and creating it.
#pragma once

#include "archive/archive_state.h"
#include "extract/extract_state.h"
#include "platform/platform.h"

namespace quillow {

// Failed reads of standard input retried per prompt before the fork is
// skipped: enough for a passing glitch, and a closed input cannot loop.
inline constexpr int INPUT_ATTEMPTS = 3;

// Success: the file is created and open. Failure -1: skipped (empty line,
// end of input, or standard input unreadable). Other failures: the DOS code
// of the refused delete or create; output_path names the file.
Status prompt_output_file(Platform& os, const SubfileHeader& header, ExtractState& extract,
                          const char* announcement);

}  // namespace quillow
