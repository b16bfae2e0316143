// Host entry: the arguments become the command tail, the start directory
// drive C:, and the run always ends with return code 0.
#include <climits>
#include <unistd.h>

#include "frontend/program_entry.h"
#include "frontend/program_state.h"
#include "platform/host_platform.h"
#include "platform/host_signals.h"

namespace {

// Static, as the one record of the run: about 80 KB of tables and buffers.
quillow::ProgramState state;
char start_directory[PATH_MAX];

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe or the file-size limit makes a write fail like any other.
    quillow::ignore_write_signals();
    if (getcwd(start_directory, sizeof start_directory) == nullptr) {
        start_directory[0] = '.';
        start_directory[1] = 0;
    }
    static quillow::HostPlatform host(start_directory);
    host.set_command_tail(argc - 1, argv + 1);
    return quillow::program_entry(host, state);
}
