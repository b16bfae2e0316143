// The prompt at a real terminal: the binary runs on a pseudo-terminal, a
// name is typed at the first prompt and Enter alone at the second.
#include "cli_common.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace quillow::test {
namespace {

// Reads from the terminal until `text` has appeared after position `from`.
// The limit only ends a hang: a screen comes within milliseconds, and two
// loaded cores must not make a slow one look like a missing one.
bool wait_for(int fd, std::string& screen, const std::string& text, std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (screen.find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return screen.find(text, from) != std::string::npos;
        screen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

TEST(TerminalTest, TypedNameAndEnterAtThePrompts) {
    TempDir dir;
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "Letter";
    e.rsrc.content = to_bytes("resource");
    e.data.content = to_bytes("Dear Ann,\r");
    layout.entries = {e};
    dir.write("ARCH.SIT", build_archive(layout));

    std::vector<std::string> command = target_command(BINARY);
    command.insert(command.end(), {"/-", "E", "ARCH"});
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A new pseudo-terminal by POSIX's own calls; the child, in a session
    // of its own, has its other side as standard input, output and error.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_TRUE(grantpt(terminal) == 0 && unlockpt(terminal) == 0 && ptsname(terminal) != nullptr);
    const std::string side = ptsname(terminal);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int own = (setsid(), open(side.c_str(), O_RDWR));
        if (own < 0 || dup2(own, 0) < 0 || dup2(own, 1) < 0 || dup2(own, 2) < 0) _exit(126);
        if (own > 2) close(own);
        close(terminal);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string screen;
    ASSERT_TRUE(wait_for(terminal, screen, PROMPT, 0)) << screen;
    const std::size_t first = screen.find(PROMPT) + PROMPT.size();
    ASSERT_EQ(write(terminal, "letter.rsrc\r", 12), 12);
    ASSERT_TRUE(wait_for(terminal, screen, PROMPT, first)) << screen;
    const std::size_t second = screen.find(PROMPT, first) + PROMPT.size();
    ASSERT_EQ(write(terminal, "\r", 1), 1);
    ASSERT_TRUE(wait_for(terminal, screen, "Quillow done.", second)) << screen;
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The terminal shows what was typed; the program echoes nothing itself.
    EXPECT_NE(screen.find("Extracting resource fork of: Letter"), std::string::npos) << screen;
    EXPECT_NE(screen.find(PROMPT + "letter.rsrc"), std::string::npos) << screen;
    EXPECT_NE(screen.find("File written", first), std::string::npos) << screen;
    EXPECT_NE(screen.find("Extracting data fork of: Letter", first), std::string::npos) << screen;
    EXPECT_EQ(screen.find("File written", second), std::string::npos) << screen;
    EXPECT_EQ(dir.read("letter.rsrc"), "resource");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"ARCH.SIT", "letter.rsrc"}));
}

}  // namespace
}  // namespace quillow::test
