// The one table that turns a host errno into the DOS code naming the same
// condition (the codes themselves are in platform/result.h).
#pragma once

#include "platform/result.h"

namespace quillow {

// The DOS code for a host errno; unknown conditions give GENERAL_FAILURE.
ResultCode dos_code_for_errno(int error);

}  // namespace quillow
