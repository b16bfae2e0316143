// The host's signals that would end the program where DOS reports an error.
#pragma once

namespace quillow {

// Ignores SIGPIPE and SIGXFSZ, so that a write to a closed pipe or past the
// file-size limit fails with its code (5, 14) and the run goes on. Called
// once by the host entry before anything is written.
void ignore_write_signals();

}  // namespace quillow
