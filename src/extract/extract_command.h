// The E and X commands: every entry, or the first entry whose name matches
// each operand; resource fork before data fork, as the fork setting allows.
#pragma once

#include <cstdint>

#include "extract/extract_fork.h"
#include "runtime/tail_reader.h"

namespace quillow {

// Fails only when the seek past an excluded fork fails.
Status extract_command(ExtractContext& ctx, TailCursor& cursor);
// Finds the entry named by the first n bytes of operand (n = 0: the first
// entry), upper-casing both sides in place; the archive is then at its
// resource fork.
bool find_entry(Platform& os, ArchiveState& archive, std::uint8_t* operand, std::int16_t n);

}  // namespace quillow
