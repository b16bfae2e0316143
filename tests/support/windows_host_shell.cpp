// The Windows form of host_shell: under Wine a host program started from a
// Windows one gets no process handle and no standard handles, so the script
// runs with its folder, output and exit status named in its environment, and
// its end is seen when the status file appears.
#include "support/host_shell.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include <windows.h>

#include "support/temp_dir.h"

namespace quillow::test {

namespace {

using UnixName = char*(CDECL*)(const WCHAR*);

UnixName unix_name_function() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel == nullptr ? nullptr
                             : reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
                                   GetProcAddress(kernel, "wine_get_unix_file_name")));
}

// The host path behind a Windows one; empty when there is none.
std::string unix_path(const std::string& windows_path) {
    const UnixName to_unix = unix_name_function();
    if (to_unix == nullptr) return "";
    std::vector<WCHAR> wide(windows_path.size() + 1);
    if (MultiByteToWideChar(CP_ACP, 0, windows_path.c_str(), -1, wide.data(), static_cast<int>(wide.size())) == 0)
        return "";
    char* name = to_unix(wide.data());
    if (name == nullptr) return "";
    std::string path = name;
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

// The caller's environment with entries added, as CreateProcess takes it.
std::string environment_with(const std::vector<std::string>& added) {
    std::string block;
    for (const std::string& entry : added) block += entry + '\0';
    char* inherited = GetEnvironmentStringsA();
    for (const char* e = inherited; *e != 0; e += std::strlen(e) + 1) block += std::string(e) + '\0';
    FreeEnvironmentStringsA(inherited);
    return block + '\0';
}

}  // namespace

std::string host_shell_missing() {
    return unix_name_function() == nullptr ? "no host shell: Windows itself, not Wine" : "";
}

HostShellResult host_shell(const std::string& folder, const std::string& script) {
    HostShellResult result;
    if (!host_shell_missing().empty()) return result;
    const TempDir exchange;  // the script's output and status
    const std::string host_folder = unix_path(folder), host_exchange = unix_path(exchange.path());
    if (host_folder.empty() || host_exchange.empty()) return result;
    std::string environment = environment_with({"QUILLOW_SHELL_FOLDER=" + host_folder,
                                                "QUILLOW_SHELL_SCRIPT=" + script,
                                                "QUILLOW_SHELL_EXCHANGE=" + host_exchange});
    // Each \" is a quote of the shell's command (the C runtime's rule); the
    // script runs in a subshell, so that its own exit still writes the status.
    char command[] =
        "/bin/sh -c \"cd \\\"$QUILLOW_SHELL_FOLDER\\\" && (eval \\\"$QUILLOW_SHELL_SCRIPT\\\")"
        " >\\\"$QUILLOW_SHELL_EXCHANGE/output\\\" 2>&1; echo $? >\\\"$QUILLOW_SHELL_EXCHANGE/status.part\\\";"
        " mv \\\"$QUILLOW_SHELL_EXCHANGE/status.part\\\" \\\"$QUILLOW_SHELL_EXCHANGE/status\\\"\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, environment.data(), nullptr, &startup,
                        &process))
        return result;
    for (HANDLE h : {process.hProcess, process.hThread})
        if (h != nullptr) CloseHandle(h);
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (!entry_exists(exchange.file("status"))) {
        if (GetTickCount64() > deadline) return result;
        Sleep(2);
    }
    result.ran = true;
    result.status = std::atoi(exchange.read("status").c_str());
    result.output = exchange.read("output");
    return result;
}

}  // namespace quillow::test
