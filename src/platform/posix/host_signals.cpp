/*
 * Sets process-wide dispositions; the failing write then returns EPIPE or EFBIG.
 */
#include "platform/posix/host_signals.h"

#include <csignal>

namespace quillow {

void ignore_write_signals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace quillow
