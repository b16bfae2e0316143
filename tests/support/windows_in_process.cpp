// The Windows form of run_in_process: the directory becomes the process's
// current directory for the run, and the streams are temporary files.
#include "support/in_process.h"

#include <memory>
#include <stdexcept>
#include <windows.h>

#include "frontend/program_entry.h"
#include "frontend/program_state.h"
#include "platform/windows/windows_file_calls.h"
#include "platform/windows/windows_platform.h"
#include "support/windows_paths.h"

namespace quillow::test {

namespace {

// A temporary file that goes when its handle is closed.
HANDLE scratch_file(const std::string& contents) {
    char base[MAX_PATH], name[MAX_PATH];
    // A unique number of 0 makes GetTempFileNameA create the file itself, which reserves the name;
    // CREATE_ALWAYS below then opens that same file.
    if (GetTempPathA(sizeof base, base) == 0 || GetTempFileNameA(base, "qst", 0, name) == 0)
        throw std::runtime_error("GetTempFileName");
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFile");
    DWORD put = 0;
    if (!contents.empty() && (!WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &put, nullptr) ||
                              put != contents.size()))
        throw std::runtime_error("WriteFile");
    // Writing left the file pointer at the end, and the program has to read from the first byte.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    return file;
}

// Writes through a handle move its file pointer, so it is rewound before reading. Closing the
// handle also deletes the scratch file, so each one can be drained only once.
std::string drain(HANDLE file) {
    std::string s;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) s.append(buffer, got);
    CloseHandle(file);
    return s;
}

}  // namespace

// Scratch files stand in for the streams while program_entry runs inside the test process itself,
// so the directory change holds for the whole process until it is undone. With an empty wrap the
// program gets the host platform directly.
InProcessResult run_in_process(const std::string& directory, const std::string& tail, const std::string& input,
                               const std::function<Platform&(Platform&)>& wrap, const HostFiles& files) {
    HANDLE in = scratch_file(input), out = scratch_file(""), screen = scratch_file("");
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);
    if (!SetCurrentDirectoryA(directory.c_str())) throw std::runtime_error("SetCurrentDirectory " + directory);
    InProcessResult result;
    {
        WindowsPlatform host(in, out, screen, files.calls != nullptr ? *files.calls : windows_file_calls(),
                             files.mapping);
        host.set_command_tail_text(tail.data(), tail.size());
        Platform& os = wrap ? wrap(host) : host;
        auto state = std::make_unique<ProgramState>();
        result.exit_code = program_entry(os, *state);
    }
    SetCurrentDirectoryA(previous);
    CloseHandle(in);
    // The previous directory must be current again by now: as_drive_c resolves a relative
    // directory against the current one, so "work" looked up from inside work would become
    // work\work and miss the paths shown.
    result.output = as_drive_c(drain(out), directory);
    result.screen = as_drive_c(drain(screen), directory);
    return result;
}

}  // namespace quillow::test
