/*
 * Starts a program in a child process and gathers what it prints and how it ended. The parent
 * keeps one end of each of three pipes, and a single poll loop feeds standard input and drains
 * both outputs, so a full pipe in one direction does not stall the others. The loop normally runs
 * until both outputs are finished or the deadline passes; only then is the child reaped and its
 * status turned into an exit code.
 */
#include "support/run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillow::test {

std::vector<std::string> target_command(const std::string& binary) {
#ifdef QUILLOW_EMULATOR
    return {QUILLOW_EMULATOR, binary};
#else
    return {binary};
#endif
}

std::string target_shell_command(const std::string& binary) {
    std::string command;
    for (const std::string& word : target_command(binary)) {
        if (!command.empty()) command += ' ';
        command += '\'';
        // A quote cannot stand inside single quotes, so each one closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        for (const char c : word) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += '\'';
    }
    return command;
}

RunResult run_program(const std::string& binary, const std::string& directory, const RunOptions& options) {
    const std::vector<std::string> command = options.host_tool ? std::vector<std::string>{binary} : target_command(binary);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        // This comes before execv, so a relative binary path is looked up from the new directory.
        // A failure here or in execv shows up as exit code 127, and _exit leaves the stdio buffers
        // copied from the parent unflushed.
        if (chdir(directory.c_str()) != 0) _exit(127);
        if (options.close_input) {
            close(0);
        } else {
            dup2(in_pipe[0], 0);
        }
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // A write end of the input pipe left open here would keep the program from ever seeing the
        // end of its input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        if (options.file_size_limit >= 0) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
            setrlimit(RLIMIT_FSIZE, &limit);
            // An ignored signal stays ignored across execv, so a write past the limit fails with
            // EFBIG instead of killing the program.
            signal(SIGXFSZ, SIG_IGN);
        }
        for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its copies of the child's ends, or its reads would not reach end of
    // file after the child exits.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    signal(SIGPIPE, SIG_IGN);

    RunResult result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of a long input could hang the parent while the child waits for its own
        // output to be read.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    int open_streams = 2;
    bool out_open = true, err_open = true;
    while (open_streams > 0) {
        pollfd fds[3];
        int count = 0;
        if (out_open) fds[count++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[count++] = {err_pipe[0], POLLIN, 0};
        if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            result.timed_out = true;
            kill(child, SIGKILL);
            break;
        }
        // An interrupted poll leaves each revents at the 0 set above, so the pass below does
        // nothing and the loop polls again.
        if (poll(fds, static_cast<nfds_t>(count), left) < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                const ssize_t n = write(in_fd, options.input.data() + written, options.input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                if (n < 0 || written == options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = fds[i].fd == out_pipe[0] ? result.output : result.screen;
            if (n > 0) {
                sink.append(buffer, static_cast<std::size_t>(n));
            }
            // The limit is checked after a whole read is stored, so the output kept may exceed it:
            // with a limit of 10, a first read of 100 bytes keeps all 100.
            const bool output_done = fds[i].fd == out_pipe[0] && options.output_limit >= 0 &&
                                     result.output.size() >= static_cast<std::size_t>(options.output_limit);
            if (n <= 0 || output_done) {
                if (fds[i].fd == out_pipe[0]) out_open = false; else err_open = false;
                if (output_done) {  // the reader goes away: the program's later writes meet a closed pipe
                    close(out_pipe[0]);
                    out_pipe[0] = -1;
                }
                --open_streams;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace quillow::test
