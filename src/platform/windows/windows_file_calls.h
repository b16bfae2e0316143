// The Windows table of host file calls the I/O policy is written over.
#pragma once

#include "platform/host_file_calls.h"

namespace quillow {

const HostFileCalls& windows_file_calls();

}  // namespace quillow
