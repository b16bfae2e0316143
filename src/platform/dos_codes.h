// The DOS error codes the host layer answers with, and the one table that
// turns a host errno into the code naming the same condition.
#pragma once

#include "platform/result.h"

namespace quillow::dos_code {

inline constexpr ResultCode FILE_NOT_FOUND = 2;   // the last component is missing
inline constexpr ResultCode PATH_NOT_FOUND = 3;   // a directory on the way is missing; a name too long
inline constexpr ResultCode NO_HANDLES = 4;       // no descriptor (or handle slot) free
inline constexpr ResultCode ACCESS_DENIED = 5;    // refused, a directory, read-only, in use, closed pipe
inline constexpr ResultCode INVALID_HANDLE = 6;
inline constexpr ResultCode SHORT_WRITE = 14;     // no room left
inline constexpr ResultCode INVALID_DRIVE = 15;   // any drive but C:
inline constexpr ResultCode GENERAL_FAILURE = 31; // everything the table does not name

}  // namespace quillow::dos_code

namespace quillow {

// The DOS code for a host errno; unknown conditions give GENERAL_FAILURE.
ResultCode dos_code_for_errno(int error);

}  // namespace quillow
