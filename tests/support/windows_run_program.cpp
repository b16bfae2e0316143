// The Windows form of run_program: CreateProcess with its standard handles
// on pipes, fed and drained by threads while the program runs.
#include "support/run_program.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <windows.h>

#include "support/windows_paths.h"

namespace quillow::test {

namespace {

// One argument as the C runtime's command-line splitter takes it back.
std::string command_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

// A pipe whose child end is inherited and whose parent end is not.
void make_pipe(HANDLE& child_end, HANDLE& parent_end, bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe");
    child_end = child_reads ? read_end : write_end;
    parent_end = child_reads ? write_end : read_end;
    SetHandleInformation(parent_end, HANDLE_FLAG_INHERIT, 0);
}

// Reads until the writer has gone or limit bytes have come (-1: no limit),
// then closes the pipe, so the program's later writes meet a closed pipe.
void drain(HANDLE from, std::string& sink, long limit) {
    char buffer[65536];
    DWORD got = 0;
    while ((limit < 0 || sink.size() < static_cast<std::size_t>(limit)) &&
           ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
        sink.append(buffer, got);
    CloseHandle(from);
}

// The caller's environment with entries added ("=D:=D:\DIR" sets drive
// D:'s current directory), as CreateProcess takes it: NUL-separated, sorted.
std::string environment_block(const std::vector<std::string>& added) {
    std::vector<std::string> entries = added;
    char* inherited = GetEnvironmentStringsA();
    for (const char* e = inherited; *e != 0; e += std::strlen(e) + 1) entries.emplace_back(e);
    FreeEnvironmentStringsA(inherited);
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        return _stricmp(a.substr(0, a.find('=', 1)).c_str(), b.substr(0, b.find('=', 1)).c_str()) < 0;
    });
    std::string block;
    for (const std::string& e : entries) block += e + '\0';
    return block + '\0';
}

}  // namespace

RunResult run_program(const std::string& binary, const std::string& directory, const RunOptions& options) {
    if (options.file_size_limit >= 0) throw std::runtime_error("Windows has no file-size limit");
    HANDLE child_in = nullptr, parent_in = nullptr, child_out, parent_out, child_err, parent_err;
    if (!options.close_input) make_pipe(child_in, parent_in, true);
    make_pipe(child_out, parent_out, false);
    make_pipe(child_err, parent_err, false);

    std::string application = binary;
    for (char& c : application)
        if (c == '/') c = '\\';
    std::string command = command_argument(application);
    for (const std::string& a : options.args) {
        command += ' ';
        command += command_argument(a);
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;  // none: the program starts with standard input closed
    startup.hStdOutput = child_out;
    startup.hStdError = child_err;
    PROCESS_INFORMATION process{};
    std::string environment = options.environment.empty() ? "" : environment_block(options.environment);
    const BOOL started =
        CreateProcessA(application.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                       environment.empty() ? nullptr : environment.data(), directory.c_str(), &startup, &process);
    for (HANDLE h : {child_in, child_out, child_err})
        if (h != nullptr) CloseHandle(h);
    if (!started) throw std::runtime_error("CreateProcess " + application);
    CloseHandle(process.hThread);

    RunResult result;
    std::thread feeder;
    if (parent_in != nullptr) {
        feeder = std::thread([&] {
            DWORD put = 0;
            std::size_t done = 0;
            while (done < options.input.size() &&
                   WriteFile(parent_in, options.input.data() + done, static_cast<DWORD>(options.input.size() - done),
                             &put, nullptr))
                done += put;
            CloseHandle(parent_in);
        });
    }
    std::thread out_reader(drain, parent_out, std::ref(result.output), options.output_limit);
    std::thread err_reader(drain, parent_err, std::ref(result.screen), -1L);
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_seconds) * 1000) != WAIT_OBJECT_0) {
        result.timed_out = true;
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    out_reader.join();
    err_reader.join();
    if (feeder.joinable()) feeder.join();
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    result.exit_code = result.timed_out ? -1 : static_cast<int>(code);
    if (!options.raw_paths) {
        result.screen = as_drive_c(result.screen, directory);
        result.output = as_drive_c(result.output, directory);
    }
    return result;
}

}  // namespace quillow::test
