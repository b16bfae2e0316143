// Runs the built binary as a user runs it: in a directory that becomes drive
// C:, with arguments, scripted standard input, and the screen (standard
// error) and standard output captured apart.
#pragma once

#include <string>
#include <vector>

namespace quillow::test {

struct RunOptions {
    std::vector<std::string> args;
    std::string input;               // fed to standard input, then closed
    bool close_input = false;        // start with standard input closed
    long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, -1 for none
    int timeout_seconds = 20;
};

struct RunResult {
    std::string screen;  // standard error
    std::string output;  // standard output
    int exit_code = -1;  // -1 when killed by a signal or timed out
    bool timed_out = false;
};

RunResult run_program(const std::string& binary, const std::string& directory, const RunOptions& options);

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::vector<unsigned char>& bytes) const;
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::vector<std::string> list() const;  // names in the top directory, sorted

private:
    std::string path_;
};

}  // namespace quillow::test
