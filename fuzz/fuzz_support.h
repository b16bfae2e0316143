// Shared by the fuzz targets: a failed property aborts with its reason (so
// libFuzzer keeps the input), and the whole program runs on a MemoryPlatform.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/program_entry.h"
#include "frontend/program_state.h"
#include "support/memory_platform.h"
#include "support/screen_text.h"

namespace quillow::fuzz {

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::quillow::fuzz::property_failed(#condition, __FILE__, __LINE__))

inline bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One run of the whole program; the state is fresh, as at program start.
inline int run_whole_program(test::MemoryPlatform& os) {
    auto state = std::make_unique<ProgramState>();
    return program_entry(os, *state);
}

// What every run must leave behind, whatever its input: return code 0, the
// closing notice last on the screen, no handle left open, the files that
// were there unchanged unless a typed name replaced them, and no file but
// those and the typed names.
inline void check_run_ends_cleanly(const test::MemoryPlatform& os, int exit_code,
                                   const std::vector<std::pair<std::string, test::Bytes>>& files_before,
                                   const std::vector<std::string>& typed_names) {
    FUZZ_CHECK(exit_code == 0);
    FUZZ_CHECK(ends_with(os.screen, test::CLOSING));
    FUZZ_CHECK(os.open_handles() == 0);
    auto typed = [&](const std::string& name) {
        for (const std::string& t : typed_names)
            if (test::MemoryPlatform::same_name(t, name)) return true;
        return false;
    };
    for (const auto& [name, contents] : files_before)
        if (!typed(name)) FUZZ_CHECK(os.has_file(name) && os.file(name) == contents);
    for (const std::string& name : os.file_names()) {
        bool known = typed(name);
        for (const auto& before : files_before) known = known || test::MemoryPlatform::same_name(before.first, name);
        FUZZ_CHECK(known);
    }
}

}  // namespace quillow::fuzz
