// Runs the whole program in this process over a real directory, with a
// platform the caller may wrap (to inject failures), capturing the screen and
// standard output. Standard input comes from a file holding the given text.
#pragma once

#include <functional>
#include <string>

#include "platform/buffered_files.h"
#include "platform/host_file_calls.h"
#include "platform/platform.h"

namespace quillow::test {

struct InProcessResult {
    std::string screen;
    std::string output;
    int exit_code = -1;
};

// How the host platform serves the files: its host calls (nullptr: the
// POSIX ones) and its mapping.
struct HostFiles {
    const HostFileCalls* calls = nullptr;
    FileMapping mapping = FileMapping::fewer_calls;
};

// wrap receives the host platform and returns the platform the program runs
// on (the host itself, or a wrapper around it that the caller keeps alive).
InProcessResult run_in_process(const std::string& directory, const std::string& tail, const std::string& input,
                               const std::function<Platform&(Platform&)>& wrap = {}, const HostFiles& files = {});

}  // namespace quillow::test
