// A host's local time as a Macintosh date: seconds since 1904-01-01 00:00
// local time, unsigned 32-bit (to 2040-02-06 06:28:15).
#pragma once

#include <cstdint>

#include "platform/file_access.h"

namespace quillow {

// Times before 1904 give 0, times after the last second the field holds give that second.
std::uint32_t mac_seconds(const LocalTime& time);

}  // namespace quillow
