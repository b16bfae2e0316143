// Completion of a typed file name to the path that is opened, created and
// shown in messages: drive, colon, directory, name.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace quillow {

inline constexpr int PATH_FIELD = 81;  // 80 bytes and a NUL

// source: a field of source_size bytes (blank-padded or NUL-terminated);
// destination: PATH_FIELD bytes. Cannot fail.
void complete_path(Platform& os, const std::uint8_t* source, int source_size, std::uint8_t* destination);

}  // namespace quillow
