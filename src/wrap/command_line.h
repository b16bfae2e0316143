// quillow-wrap's command line: [--flatten] [-o OUTPUT] FILE..., --help,
// --version, "--" before names that begin with '-'. Read twice over argv:
// once to check it, once to hand out the names, so nothing is stored.
#pragma once

#include <cstdint>

namespace quillow {

enum class CommandAction : std::uint8_t { wrap, help, version, usage_error };

struct CommandLine {
    CommandAction action = CommandAction::wrap;
    const char* output = nullptr;  // -o OUTPUT
    bool flatten = false;          // --flatten
    int file_count = 0;
    // With usage_error: what is wrong, and the argument it is about (or null).
    const char* error = nullptr;
    const char* error_argument = nullptr;
};

CommandLine read_command_line(int argc, const char* const* argv);

// The index in argv of each FILE in turn: start with 0, and each call
// gives the next (argc when there is none).
int next_file(int argc, const char* const* argv, int after);

}  // namespace quillow
