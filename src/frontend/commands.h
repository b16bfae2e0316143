// The command and switch tables and the dispatcher that runs a command once
// per operand, up to the next ';'.
#pragma once

#include "frontend/program_state.h"
#include "platform/platform.h"
#include "runtime/tail_reader.h"

namespace quillow {

inline constexpr char COMMAND_LETTERS[] = "EXLV";
inline constexpr char SWITCH_LETTERS[] = "+-BDRX";

// Position of c in letters, or -1.
int table_position(const char* letters, std::uint8_t c);

Status dispatch_command(Platform& os, ProgramState& state, TailCursor& cursor);
// Called just past a '/'. On failure the invalid-switch message is printed
// and the cursor stands on the refused character.
Status parse_switch(Platform& os, ProgramState& state, TailCursor& cursor);

}  // namespace quillow
