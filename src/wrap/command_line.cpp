/*
 * Reads argv twice under the same rules: read_command_line checks the line and counts the names,
 * next_file hands them out. The two loops must agree on what an option is, on "--" and on the
 * argument "-o" swallows, or the names given would differ from those counted. Results point into
 * argv or at literals, so argv must outlive them.
 */
#include "wrap/command_line.h"

namespace quillow {

namespace {

bool same(const char* a, const char* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// A lone "-" is no option and counts as a file name.
bool is_option(const char* arg) { return arg[0] == '-' && arg[1] != 0; }

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv) {
    CommandLine line;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options_done || !is_option(arg)) {
            ++line.file_count;
        } else if (same(arg, "--")) {
            options_done = true;
        } else if (same(arg, "--help")) {
            // The first of --help and --version wins; the scan goes on, so a later unknown option
            // still makes a usage error.
            if (line.action == CommandAction::wrap) line.action = CommandAction::help;
        } else if (same(arg, "--version")) {
            if (line.action == CommandAction::wrap) line.action = CommandAction::version;
        } else if (same(arg, "--flatten")) {
            line.flatten = true;
        } else if (arg[1] == 'o') {
            if (line.output != nullptr) {
                line.action = CommandAction::usage_error;
                line.error = "-o given twice";
                return line;
            }
            if (arg[2] != 0) {
                line.output = arg + 2;
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it begins with: "-o --" names an output
                // "--".
                line.output = argv[++i];
            } else {
                line.action = CommandAction::usage_error;
                line.error = "-o needs the name of the output file";
                return line;
            }
        } else {
            line.action = CommandAction::usage_error;
            line.error = "unknown option";
            line.error_argument = arg;
            return line;
        }
    }
    if (line.action != CommandAction::wrap) return line;
    if (line.file_count == 0) {
        line.action = CommandAction::usage_error;
        line.error = "no FILE given";
    } else if (line.output != nullptr && line.file_count > 1) {
        line.action = CommandAction::usage_error;
        line.error = "-o names one output file, for one FILE only";
    }
    return line;
}

int next_file(int argc, const char* const* argv, int after) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool file = options_done || !is_option(arg);
        if (!file) {
            if (same(arg, "--")) options_done = true;
            else if (arg[1] == 'o' && arg[2] == 0) ++i;  // its OUTPUT
            continue;
        }
        // Each call rescans from 1, since whether an argument is a name depends on those before
        // it.
        if (i > after) return i;
    }
    return argc;
}

}  // namespace quillow
