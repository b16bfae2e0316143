/*
 * Turns the arguments into one action and an exit status: help and version go to standard output,
 * a usage error to standard error, and a wrap run passes each FILE to wrap_file in turn. The
 * arguments are walked twice, by read_command_line for the options and by next_file for the names,
 * so no list of files is built here. The same state record serves one file after another.
 */
#include "wrap/wrap_program.h"

#include "wrap/command_line.h"
#include "wrap/wrap_file.h"

#ifndef QUILLOW_VERSION
#error "QUILLOW_VERSION (the project's version) must be defined by the build"
#endif

namespace quillow {

namespace {

constexpr char USAGE[] =
    "Usage: quillow-wrap [--flatten] [-o OUTPUT] FILE...\n"
    "Finds the StuffIt 1.x archive in each FILE (a bare archive, a MacBinary\n"
    "file whose data fork is one, or BinHex 4.0 text holding either) and\n"
    "writes it as a MacBinary II file of type and creator SIT!, which quillow\n"
    "opens: FILE.SIT beside FILE, or OUTPUT. No file is ever overwritten.\n"
    "\n"
    "  --flatten   bring the files inside folders to the top level, named\n"
    "              by their folder path (Folder/Sub/File), for quillow to see\n"
    "  -o OUTPUT   the name of the output file (with one FILE only)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "One line on standard error tells for each FILE what was found and what\n"
    "quillow will meet inside, or why the FILE was refused. Exit status: 0\n"
    "when every FILE was wrapped, 1 when any was refused, 2 on a usage error.\n";

// The literals join at compile time, so QUILLOW_VERSION has to be a quoted string and not a bare
// number.
constexpr char VERSION_LINE[] = "quillow-wrap " QUILLOW_VERSION "\n";

void put(FileAccess& files, StandardStream stream, const char* text) {
    // write_standard takes a length, so the bytes before the NUL are counted first; text must not
    // be null, hence the test of error_argument before it is passed.
    std::uint32_t n = 0;
    while (text[n] != 0) ++n;
    files.write_standard(stream, text, n);
}

}  // namespace

int wrap_program(WrapState& state, FileAccess& files, int argc, const char* const* argv) {
    const CommandLine line = read_command_line(argc, argv);
    switch (line.action) {
    case CommandAction::help:
        put(files, StandardStream::output, USAGE);
        return EXIT_WRAPPED;
    case CommandAction::version:
        put(files, StandardStream::output, VERSION_LINE);
        return EXIT_WRAPPED;
    case CommandAction::usage_error:
        put(files, StandardStream::error, "quillow-wrap: ");
        put(files, StandardStream::error, line.error);
        if (line.error_argument != nullptr) {
            put(files, StandardStream::error, " '");
            put(files, StandardStream::error, line.error_argument);
            put(files, StandardStream::error, "'");
        }
        put(files, StandardStream::error, "\nUsage: quillow-wrap [--flatten] [-o OUTPUT] FILE...  (quillow-wrap --help tells more)\n");
        return EXIT_USAGE;
    case CommandAction::wrap:
        break;
    }
    int status = EXIT_WRAPPED;
    // The index of the last name is the whole cursor: it starts at 0, the program's own name, and
    // argc ends the loop.
    for (int i = next_file(argc, argv, 0); i < argc; i = next_file(argc, argv, i)) {
        WrapRequest request;
        request.input = argv[i];
        request.output = line.output;
        request.flatten = line.flatten;
        // A refusal is remembered without stopping the loop: when the second of three FILEs is
        // refused, the third is still tried and the status is 1.
        if (!wrap_file(state, files, request)) status = EXIT_REFUSED;
    }
    return status;
}

}  // namespace quillow
