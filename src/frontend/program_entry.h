// The run from banner to closing notice: version check, the scan of the
// command tail, and the close of the archive. The return code is always 0.
#pragma once

#include "frontend/program_state.h"
#include "platform/platform.h"

namespace quillow {

int program_entry(Platform& os, ProgramState& state);

Status check_dos_version(Platform& os);
Status scan_command_tail(Platform& os, ProgramState& state);

}  // namespace quillow
