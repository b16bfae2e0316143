// The 128-byte MacBinary header in front of each output file: the archive's
// own header with the fields that describe the extracted file replaced.
#pragma once

#include "archive/archive_state.h"
#include "extract/settings.h"
#include "platform/platform.h"

namespace quillow {

// Writes nothing when the setting is off; a short write fails with code 14.
Status write_macbinary_header(Platform& os, const Settings& settings, ArchiveState& archive, Handle output);

}  // namespace quillow
