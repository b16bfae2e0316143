// Opening the archive named in the command tail: completion, the ".SIT"
// retry, and the check of the MacBinary wrapper and both signatures.
#pragma once

#include "archive/archive_state.h"
#include "platform/platform.h"
#include "runtime/tail_reader.h"

namespace quillow {

// On success the archive is open at position 150 and announced; on failure
// the reason is printed and no archive is open.
Status open_archive(Platform& os, ArchiveState& archive, TailCursor& cursor);
// Appends ".SIT" to archive_path unless its name part has a '.'.
bool add_default_extension(ArchiveState& archive);
bool validate_archive(Platform& os, ArchiveState& archive);

}  // namespace quillow
