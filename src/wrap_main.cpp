// Entry of quillow-wrap: its arguments as the host gives them, its one
// state record in static storage, its exit status as wrap_program decides.
#include "platform/file_access.h"
#include "wrap/wrap_program.h"
#include "wrap/wrap_state.h"

#ifdef _WIN32
// cmd.exe hands "*.hqx" over as typed: the C runtime expands it, as a
// Unix shell would.
extern "C" {
int _dowildcard = 1;
}
#endif

namespace {

// All zero at start (about 150 KB of buffers), so it costs the file nothing.
quillow::WrapState state;

}  // namespace

int main(int argc, char** argv) { return quillow::wrap_program(state, quillow::host_file_access(), argc, argv); }
