// A POSIX shell script run on the host's side of a folder, to make and read
// what the platform's own calls cannot: links, FIFOs, devices, entries that
// differ only in case. On POSIX the script runs directly; on Windows under
// Wine it runs as a host program in the host folder behind the Windows one.
#pragma once

#include <string>
#include <utility>

namespace quillow::test {

struct HostShellResult {
    bool ran = false;    // false: no host shell here, or it did not finish in time
    int status = -1;     // the script's exit status
    std::string output;  // its standard output and error
};

// Why no host shell is at hand (Windows itself, where Wine is not); empty
// when there is one.
std::string host_shell_missing();

// Runs script with `sh -c` in folder and waits for it (at most 60 s).
HostShellResult host_shell(const std::string& folder, const std::string& script);

// The script's words quoted for the shell, the same on every host.
inline std::string shell_quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Empties a folder from the host's side when it goes (declare it after the
// folder's TempDir): what only the host can make, links, FIFOs and devices,
// the host also takes away as itself, where Windows' own removal would
// follow a host link or wait on a device under Wine.
class HostSideCleanup {
public:
    explicit HostSideCleanup(std::string folder) : folder_(std::move(folder)) {}
    ~HostSideCleanup() { (void)host_shell(folder_, "chmod -R u+rwx . 2>/dev/null; rm -rf ./* ./.[!.]* ./..?*"); }
    HostSideCleanup(const HostSideCleanup&) = delete;
    HostSideCleanup& operator=(const HostSideCleanup&) = delete;

private:
    std::string folder_;
};

}  // namespace quillow::test
