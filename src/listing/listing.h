// The L and V commands: one line per entry on standard output, V with the
// fork sizes and dates as well.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive_state.h"
#include "platform/platform.h"
#include "runtime/tail_reader.h"

namespace quillow {

inline constexpr int LINE_BUFFER_SIZE = 82;

struct ListingState {
    std::array<std::uint8_t, NAME_FIELD> list_operand{};   // the operand read; never used
    std::array<std::uint8_t, LINE_BUFFER_SIZE> line_buffer{};  // each line is built here
};

Status list_brief(Platform& os, ArchiveState& archive, ListingState& listing, TailCursor& cursor);
Status list_verbose(Platform& os, ArchiveState& archive, ListingState& listing, TailCursor& cursor);

void write_brief_line(Platform& os, const SubfileHeader& header, ListingState& listing);
void write_detail_lines(Platform& os, const SubfileHeader& header, ListingState& listing);

}  // namespace quillow
