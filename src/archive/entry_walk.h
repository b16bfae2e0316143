// Reading subfile headers and stepping from entry to entry. A walk starts at
// the first entry, always handles that one, and stops at the file count.
#pragma once

#include <cstdint>

#include "archive/archive_state.h"
#include "platform/platform.h"

namespace quillow {

// Reads the next 112 bytes into subfile_header and checks its CRC (a
// mismatch only warns). A failure has been reported.
Status read_subfile_header(Platform& os, ArchiveState& archive);
// From the start of the current entry's resource fork to the next header.
// A failure has been reported.
Status skip_forks(Platform& os, ArchiveState& archive);
// Forward by one stored length; prints nothing.
Status skip_fork(Platform& os, ArchiveState& archive, std::uint32_t length);

// Seek to the first entry (the result shows in the header read) and count from 0.
void start_walk(Platform& os, ArchiveState& archive);
// Counts the entry just handled; true while the file count is not reached.
bool more_entries(ArchiveState& archive);

}  // namespace quillow
