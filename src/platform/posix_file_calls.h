// The host-call table of POSIX hosts: pread/pwrite, fstat, fallocate with
// FALLOC_FL_KEEP_SIZE where the host has it, RLIMIT_FSIZE.
#pragma once

#include "platform/host_file_calls.h"

namespace quillow {

const HostFileCalls& posix_file_calls();

}  // namespace quillow
