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
// -1, the LZW start values), carried whole in the file.
alignas(quillow::ProgramState) unsigned char state_storage[sizeof(quillow::ProgramState)];
char start_directory[PATH_MAX];

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe or the file-size limit makes a write fail like any other.
    quillow::ignore_write_signals();
    if (getcwd(start_directory, sizeof start_directory) == nullptr) {
        start_directory[0] = '.';
        start_directory[1] = 0;
    }
    static quillow::PosixPlatform host(start_directory);
    host.set_command_tail(argc - 1, argv + 1);
    // Placement, not the heap: the storage above holds the record.
    quillow::ProgramState& state = *::new (static_cast<void*>(state_storage)) quillow::ProgramState();
    return quillow::program_entry(host, state);
}
