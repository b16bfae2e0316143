// Runs the whole program in this process, as in_process.h does, and keeps
// what anyone could observe of it: every DOS request with its result (the
// bytes read included), and at each point where the program shows
// something or waits (the screen, standard output, a read of standard
// input) the files of the directory, byte for byte. Two runs that observe
// the same are alike for a user and for any other program.
#pragma once

#include <string>
#include <vector>

#include "support/in_process.h"

namespace quillow::test {

// One file made by create, from its create to its close, and what the
// screen said of it.
struct WrittenFile {
    std::string path;                // the DOS path its create was given
    std::uint64_t acknowledged = 0;  // bytes its writes reported written
    std::uint64_t reached = 0;       // bytes the file held once closed
    std::string screen;              // the screen from its create to the next create or the end

    // The screen's verdict on the file, the first of its two forms: the
    // report "Error writing face file: " with this path, or "File written".
    bool failure_shown() const;
    bool written_shown() const;
};

struct ObservedRun {
    InProcessResult result;
    std::vector<std::string> events;  // requests, results and snapshots, in order
    std::vector<WrittenFile> written;
};

// skip: a file of the directory left out of the snapshots (the archive,
// which nothing writes).
ObservedRun run_observed(const std::string& directory, const std::string& tail, const std::string& input,
                         const HostFiles& files, const std::string& skip = "");

// The first event in which two runs differ, with its neighbours; empty when alike.
std::string first_difference(const ObservedRun& a, const ObservedRun& b);

}  // namespace quillow::test
