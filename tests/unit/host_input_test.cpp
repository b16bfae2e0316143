// Standard input as the output-name prompt reads it: one line per read, its
// text and CR LF, at most 81 bytes, the rest of a longer line dropped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "support/temp_dir.h"

namespace quillow {
namespace {

using test::TempDir;
using test::write_file;

// Gives a PosixPlatform a file, a pipe or a closed descriptor as standard input and checks the
// exact bytes each read of STDIN_HANDLE returns. A table pairs an input with a series of reads,
// each with its byte limit and expected result. The reads of a row go to one platform in order, so
// text wrongly kept from a cut line would show up in the next read.
struct Read {
    std::uint16_t count;
    std::string gives;
};

struct Row {
    const char* shows;
    std::string input;
    std::vector<Read> reads;
};

// The lengths surround the limit of 81: 79 characters leave room for CR LF, 80 for the CR only,
// and 81 for neither.
const std::string x79(79, 'x');
const std::string x80(80, 'x');
const std::string x81(81, 'x');
const std::string x200(200, 'x');

// An empty line gives CR LF while the end of input gives no bytes, which keeps the two apart. The
// cut is made after CR LF is added: "hello" with a count of 6 gives the word and CR, and the LF is
// dropped, not left for the next read.
const Row rows[] = {
    {"empty input", "", {{81, ""}, {81, ""}}},
    {"empty line", "\n", {{81, "\r\n"}, {81, ""}}},
    {"LF", "abc\n", {{81, "abc\r\n"}, {81, ""}}},
    {"CR LF", "abc\r\ndef\r\n", {{81, "abc\r\n"}, {81, "def\r\n"}, {81, ""}}},
    {"no final line end", "abc\ndef", {{81, "abc\r\n"}, {81, "def\r\n"}, {81, ""}, {81, ""}}},
    {"lone CR inside a line is text", "a\rb\n", {{81, "a\rb\r\n"}}},
    {"79 characters fit exactly", x79 + "\nnext\n", {{81, x79 + "\r\n"}, {81, "next\r\n"}}},
    {"80 characters: the first 81 bytes", x80 + "\nnext\n", {{81, x80 + "\r"}, {81, "next\r\n"}}},
    {"80 characters and CR LF", x80 + "\r\nnext\n", {{81, x80 + "\r"}, {81, "next\r\n"}}},
    {"81 characters and CR LF", x81 + "\r\nnext\n", {{81, x81}, {81, "next\r\n"}}},
    {"200 characters", x200 + "\nnext\n", {{81, x200.substr(0, 81)}, {81, "next\r\n"}, {81, ""}}},
    {"200 characters, no line end", x200, {{81, x200.substr(0, 81)}, {81, ""}}},
    {"a line longer than the read-ahead", std::string(10000, 'y') + "\nnext\n",
     {{81, std::string(81, 'y')}, {81, "next\r\n"}}},
    {"a smaller count cuts the same way", "hello world\nhello\nhello\n",
     {{5, "hello"}, {7, "hello\r\n"}, {6, "hello\r"}, {81, ""}}},
    {"a count of 0 consumes nothing", "abc\n", {{0, ""}, {81, "abc\r\n"}}},
};

class HostInput : public ::testing::Test {
protected:
    // A PosixPlatform whose standard input is a file holding text.
    int input_holding(const std::string& text) {
        const std::string path = temp / "input";
        write_file(path, text);
        // The caller owns the descriptor and closes it.
        return ::open(path.c_str(), O_RDONLY);
    }

    std::string read_line(PosixPlatform& os, std::uint16_t count) {
        // Counts passed in must not exceed these 200 bytes; the tests use 81 at most.
        std::uint8_t buffer[200];
        const Result<std::uint16_t> got = os.read(STDIN_HANDLE, buffer, count);
        EXPECT_TRUE(got.ok) << got.code;
        EXPECT_LE(got.value, count);
        return std::string(reinterpret_cast<char*>(buffer), got.value);
    }

    TempDir temp;
};

TEST_F(HostInput, EachReadGivesOneLine) {
    for (const Row& row : rows) {
        const int fd = input_holding(row.input);
        ASSERT_GE(fd, 0);
        // A new platform for each row keeps input read ahead in one row out of the next.
        PosixPlatform os(temp.path().c_str(), fd, 1, -1);
        for (std::size_t i = 0; i < row.reads.size(); ++i) {
            EXPECT_EQ(read_line(os, row.reads[i].count), row.reads[i].gives) << row.shows << ", read " << i + 1;
        }
        ::close(fd);
    }
}

TEST_F(HostInput, LinesAcrossManyHostReadsComeBackWhole) {
    // The lines add up to nearly 20,000 bytes, so many of them should lie across the edges of host
    // reads. Every third one ends in CR LF, the others in LF, and all must come back with CR LF.
    std::string input;
    for (int i = 0; i < 2000; ++i) {
        input += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    }
    const int fd = input_holding(input);
    PosixPlatform os(temp.path().c_str(), fd, 1, -1);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(read_line(os, 81), "line " + std::to_string(i) + "\r\n");
    }
    EXPECT_EQ(read_line(os, 81), "");
    ::close(fd);
}

TEST_F(HostInput, PipeInputGivesLinesAndThenTheEnd) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text = "FIRST\nSECOND";
    // The 12 bytes fit in the pipe's own buffer, so the write does not wait for a reader. The
    // write end is closed next, or the last read below would block instead of reporting the end.
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    PosixPlatform os(temp.path().c_str(), fds[0], 1, -1);
    EXPECT_EQ(read_line(os, 81), "FIRST\r\n");
    EXPECT_EQ(read_line(os, 81), "SECOND\r\n");
    EXPECT_EQ(read_line(os, 81), "");
    ::close(fds[0]);
}

TEST_F(HostInput, InputThatGoesOnAfterItsEnd) {
    // As at a terminal after Ctrl-D: the end is reported once per read, not
    // for good, and it also ends a long line whose rest was being dropped.
    const int fd = input_holding(x200);
    PosixPlatform os(temp.path().c_str(), fd, 1, -1);
    EXPECT_EQ(read_line(os, 81), x200.substr(0, 81));
    // This read drops the other 119 characters, meets the end and gives nothing.
    EXPECT_EQ(read_line(os, 81), "");
    test::append_file(temp / "input", "next\n");
    EXPECT_EQ(read_line(os, 81), "next\r\n");
    ::close(fd);
}

TEST_F(HostInput, ClosedInputFailsEveryReadWithCode6) {
    const int fd = input_holding("unread\n");
    ::close(fd);
    PosixPlatform os(temp.path().c_str(), fd, 1, -1);
    std::uint8_t buffer[81];
    // Repeating the read shows that the failure does not turn into an end of input later.
    for (int i = 0; i < 3; ++i) {
        const Result<std::uint16_t> got = os.read(STDIN_HANDLE, buffer, sizeof buffer);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.code, 6);
    }
}

}  // namespace
}  // namespace quillow
