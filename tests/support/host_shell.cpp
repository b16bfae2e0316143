/*
 * Runs the script in one shell through popen and reads all its output before pclose collects the
 * exit status.
 */
#include "support/host_shell.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace quillow::test {

std::string host_shell_missing() { return ""; }

HostShellResult host_shell(const std::string& folder, const std::string& script) {
    HostShellResult result;
    // The script is skipped when cd fails; the colon keeps the braces valid around an empty
    // script.
    const std::string command = "cd " + shell_quoted(folder) + " && {\n:\n" + script + "\n} 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.ran = status != -1 && WIFEXITED(status);
    result.status = result.ran ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace quillow::test
