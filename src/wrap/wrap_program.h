// quillow-wrap from its arguments to its exit status: 0 when every FILE
// was wrapped, 1 when any was refused, 2 on a usage error; --help and
// --version print on standard output and give 0.
#pragma once

#include "platform/file_access.h"
#include "wrap/wrap_state.h"

namespace quillow {

inline constexpr int EXIT_WRAPPED = 0;
inline constexpr int EXIT_REFUSED = 1;
inline constexpr int EXIT_USAGE = 2;

int wrap_program(WrapState& state, FileAccess& files, int argc, const char* const* argv);

}  // namespace quillow
