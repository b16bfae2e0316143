// Host entry: the arguments become the command tail, the start directory
// drive C:, and the run always ends with return code 0.
#include <climits>
#include <new>
#include <unistd.h>

#include "frontend/program_entry.h"
#include "frontend/program_state.h"
#include "platform/posix/host_signals.h"
#include "platform/posix/posix_platform.h"

namespace {

// The one record of the run, about 330 KB of tables and buffers, is built at
// start in zero-filled static storage: defined as a static object it would be
// initialised at compile time and, for its few non-zero defaults (handles of
// -1, the LZW start values), carried whole in the file. It is
// default-initialised, so the decoders' tables, which take no initialisers,
// keep the zeros of the storage untouched: a run pays no page of them that
// its forks do not use.
alignas(quillow::ProgramState) unsigned char state_storage[sizeof(quillow::ProgramState)];
// The host too, made once main knows the start directory: a static local
// would need the C++ runtime's guard, and the program needs the C library
// alone. Its destructor never runs; the host holds nothing the end of the
// process does not release.
alignas(quillow::PosixPlatform) unsigned char host_storage[sizeof(quillow::PosixPlatform)];
char start_directory[PATH_MAX];

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe or the file-size limit makes a write fail like any other.
    quillow::ignore_write_signals();
    if (getcwd(start_directory, sizeof start_directory) == nullptr) {
        start_directory[0] = '.';
        start_directory[1] = 0;
    }
    quillow::PosixPlatform& host = *::new (static_cast<void*>(host_storage)) quillow::PosixPlatform(start_directory);
    host.set_command_tail(argc - 1, argv + 1);
    // Placement, not the heap: the storage above holds the records.
    quillow::ProgramState& state = *::new (static_cast<void*>(state_storage)) quillow::ProgramState;
    return quillow::program_entry(host, state);
}
