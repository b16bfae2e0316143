// Runs the built binary as a user runs it: in a directory that becomes drive
// C:, with arguments, scripted standard input, and the screen (standard
// error) and standard output captured apart.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quillow::test {

struct RunOptions {
    std::vector<std::string> args;
    std::string input;               // fed to standard input, then closed
    bool close_input = false;        // start with standard input closed
    long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, -1 for none
    int timeout_seconds = 20;
    std::vector<std::string> environment;  // "NAME=VALUE" entries added for the program
    long output_limit = -1;          // close standard output after this many bytes, -1 for never
    bool raw_paths = false;          // Windows: keep the start directory in shown paths (else shown as C:)
    bool host_tool = false;          // a program of the machine (hfsutils), never run through the emulator
};

struct RunResult {
    std::string screen;  // standard error
    std::string output;  // standard output
    int exit_code = -1;  // -1 when killed by a signal or timed out
    bool timed_out = false;
};

RunResult run_program(const std::string& binary, const std::string& directory, const RunOptions& options);

// The words that start a program built for the build's target: the program
// itself, or the emulator the build names (QUILLOW_EMULATOR, qemu-user for
// another processor) and the program.
std::vector<std::string> target_command(const std::string& binary);
// The same for a POSIX shell, each word quoted.
std::string target_shell_command(const std::string& binary);

}  // namespace quillow::test
