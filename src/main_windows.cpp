// Windows entry: the arguments as the C runtime split them become the
// command tail, the process's standard handles DOS's, and the run always
// ends with return code 0.
#include "frontend/program_entry.h"
#include "frontend/program_state.h"
#include "platform/windows/windows_platform.h"

// The C runtime hands the arguments over as typed: no expansion of * and ?,
// which would turn one name into many.
extern "C" {
int _dowildcard = 0;
}

namespace {

// Static, as the one record of the run: about 80 KB of tables and buffers.
quillow::ProgramState state;

}  // namespace

int main(int argc, char** argv) {
    static quillow::WindowsPlatform host;
    host.set_command_tail(argc - 1, argv + 1);
    return quillow::program_entry(host, state);
}
