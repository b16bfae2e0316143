/*
 * Gives one run of the program three temporary files as its standard input, output and screen,
 * then reads the last two back. The platform works on these descriptors but run_in_process closes
 * them, after the platform is gone.
 */
#include "support/in_process.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include "frontend/program_entry.h"
#include "frontend/program_state.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_file_calls.h"

namespace quillow::test {

namespace {

// An unlinked temporary file: a real descriptor for one stream of the run.
int scratch_file(const std::string& contents) {
    char name[] = "/tmp/quillow-stream-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp");
    // The open descriptor keeps the file alive without its name, so nothing is left behind once it
    // is closed.
    unlink(name);
    if (!contents.empty() && write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()))
        throw std::runtime_error("write");
    // Writing left the position at the end, where the program would read no input.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Rewinds first, since the run left the position after its output, and closes fd, so it can be
// called only once for each descriptor.
std::string drain(int fd) {
    std::string s;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) s.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return s;
}

}  // namespace

InProcessResult run_in_process(const std::string& directory, const std::string& tail, const std::string& input,
                               const std::function<Platform&(Platform&)>& wrap, const HostFiles& files) {
    const int in = scratch_file(input), out = scratch_file(""), screen = scratch_file("");
    InProcessResult result;
    {
        PosixPlatform host(directory.c_str(), in, out, screen, files.calls != nullptr ? *files.calls : posix_file_calls(),
                          files.mapping);
        host.set_command_tail_text(tail.data(), tail.size());
        Platform& os = wrap ? wrap(host) : host;
        auto state = std::make_unique<ProgramState>();
        result.exit_code = program_entry(os, *state);
    }
    close(in);
    result.output = drain(out);
    result.screen = drain(screen);
    return result;
}

}  // namespace quillow::test
