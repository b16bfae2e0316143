// Windows' system error codes as DOS codes: the ones DOS shares pass
// through, the conditions DOS names otherwise map to its code for them.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace quillow {

// The DOS code for a GetLastError() value; unknown ones give 31.
ResultCode dos_code_for_windows_error(std::uint32_t error);

}  // namespace quillow
