// The command tail as a user types it: usage screen, switches and their
// confirmations, tail errors with their echo, chaining with ';'.
#include "cli_common.h"

#include "frontend/usage.h"

namespace quillow::test {
namespace {

const std::string USAGE = [] {
    std::string s = USAGE_SCREEN;
    return s.substr(0, s.size() - 1);  // without the '$'
}();

// Each test gets an archive with a single entry that has six stored data bytes and no resource
// fork. The constants below describe exactly this entry, so a change in SetUp must be carried over
// to them.
class TailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ArchiveInputSpec layout;
        EntryInput e;
        e.name = "ReadMe";
        e.data.content = to_bytes("hello\r");
        layout.entries = {e};
        dir.write("ARCH.SIT", build_archive(layout));
    }
    TempDir dir;
};

// These constants are initialized in the order they stand in, and VERBOSE copies LISTING, so
// LISTING must stay above it.
const std::string LISTING = HEADING + brief_line("ReadMe", "TEXT", "ttxt", '0', '0');
const std::string USING = using_line("C:\\ARCH.SIT");
// The data size 6 is "hello" and its carriage return. The dates are the defaults of EntryInput, as
// SetUp sets none.
const std::string VERBOSE = LISTING +
                            ".. Data Fork size:      6 Resource Fork size:      0 \r\n"
                            ".. Created:  3/25/1987    Last modified:  7/25/1987 \r\n";

struct TailCase {
    const char* what;
    // Handed over as separate arguments. The program sees them as one tail, joined by blanks and
    // in upper case: "/Q", "L", "ARCH" is echoed as "Q L ARCH".
    std::vector<std::string> args;
    std::string screen;  // between banner and closing notice
    std::string output;
};

// Work done before an error stands. Switches confirm themselves as they are read, and commands
// ahead of a bad one have already run: "L ARCH;;L" lists once, then fails on the second semicolon
// and echoes the rest from there, ";L".
TEST_F(TailTest, ScreenAndOutputForEachTail) {
    const std::string long_name(82, 'N');
    const std::vector<TailCase> cases = {
        {"no arguments", {}, USAGE, ""},
        {"blanks only", {"   "}, USAGE, ""},
        {"switches only", {"/D"}, "Only the data fork is to be extracted.\r\n" + USAGE, ""},
        {"every confirmation", {"/+", "/-", "/b", "/R", "/d"},
         "MacBinary header on output on.\r\nMacBinary header on output off.\r\n"
         "Both forks are to be extracted (if present).\r\nOnly the resource fork is to be extracted.\r\n"
         "Only the data fork is to be extracted.\r\n" + USAGE, ""},
        {"trace switch is silent", {"/x"}, USAGE, ""},
        {"command without name", {"L"}, tail_error("", SYNTAX_ERROR), ""},
        {"command with blanks only", {"L   "}, tail_error("", SYNTAX_ERROR), ""},
        {"name of 82 characters", {"l", long_name, "x"}, tail_error(long_name + " X", SYNTAX_ERROR), ""},
        {"name starts with comma", {"L", ",ARCH"}, tail_error(",ARCH", SYNTAX_ERROR), ""},
        {"unknown letter", {"q"}, tail_error("Q", PARAMETER_ERROR), ""},
        {"invalid switch stops all", {"/Q", "L", "ARCH"}, INVALID_SWITCH + tail_error("Q L ARCH", PARAMETER_ERROR), ""},
        {"empty switch", {"/"}, INVALID_SWITCH + tail_error("", PARAMETER_ERROR), ""},
        {"empty switch with blanks", {"/  "}, INVALID_SWITCH + tail_error("", PARAMETER_ERROR), ""},
        {"switch Z", {"/Z"}, INVALID_SWITCH + tail_error("Z", PARAMETER_ERROR), ""},
        {"one letter per slash", {"/DR", "L", "ARCH"},
         "Only the data fork is to be extracted.\r\n" + tail_error("R L ARCH", PARAMETER_ERROR), ""},
        {"blank between slash and letter", {"/", "D", "L", "ARCH"},
         "Only the data fork is to be extracted.\r\n" + USING, LISTING},
        {"semicolon first", {";L", "ARCH"}, tail_error(";L ARCH", PARAMETER_ERROR), ""},
        {"lower case tail", {"l", "arch"}, USING, LISTING},
        {"one tail in one argument", {"l arch"}, USING, LISTING},
        {"chained listing, one open", {"L", "ARCH;V"}, USING, LISTING + VERBOSE},
        {"chained with blanks", {"L", "ARCH", ";", "V"}, USING, LISTING + VERBOSE},
        {"trailing semicolon", {"L", "ARCH;"}, USING, LISTING},
        {"bad command after semicolon", {"L", "ARCH;q"}, USING + tail_error("Q", PARAMETER_ERROR), LISTING},
        {"double semicolon", {"L", "ARCH;;L"}, USING + tail_error(";L", PARAMETER_ERROR), LISTING},
        {"switches before and after", {"/+/-", "L", "ARCH"},
         "MacBinary header on output on.\r\nMacBinary header on output off.\r\n" + USING, LISTING},
        {"slash after command is an operand", {"L", "ARCH", "/D"}, USING, LISTING},
    };
    // The rows can share one directory because their tails at most list the archive and extract
    // nothing, so no row changes what the next one finds.
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run_in(dir, c.args);
        EXPECT_EQ(screen_body(r), c.screen);
        EXPECT_EQ(r.output, c.output);
    }
}

// Operands do not select entries here: A, B and X name nothing in the archive, yet the full
// listing appears. After a blank the first operand adds no listing, so "A" gives 1 and "A B" gives
// 2. After a comma the first one already adds one, so "ARCH,X" gives 2. In the last row the
// operands give 2 and the chained L makes 3.
TEST_F(TailTest, OperandsOfListingsEachListOnceMore) {
    const struct {
        std::vector<std::string> args;
        int listings;
    } cases[] = {
        {{"L", "ARCH"}, 1},
        {{"L", "ARCH", "A"}, 1},
        {{"L", "ARCH", "A", "B"}, 2},
        {{"L", "ARCH,X"}, 2},
        {{"L", "ARCH", std::string(90, 'Y')}, 1},           // an over-long operand is passed over
        {{"L", "ARCH", std::string(90, 'Y'), "B"}, 2},
        {{"L", "ARCH", std::string(90, 'Y') + ",B;L"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = run_in(dir, c.args);
        // The archive is announced once however many listings follow, chained commands included.
        EXPECT_EQ(screen_body(r), USING);
        std::string expected;
        for (int i = 0; i < c.listings; ++i) expected += LISTING;
        EXPECT_EQ(r.output, expected);
    }
}

#ifndef _WIN32  // Windows' whole command line, the program's name included, is at most 32767 characters
TEST_F(TailTest, TailsUpToTheCursorLimitAreKeptLongerOnesRefused) {
    // 32767 characters: the archive name, then blanks and operands.
    std::string tail = "L ARCH";
    while (tail.size() + 2 <= 32767) tail += " A";
    // The loop stops at 32766 characters, 6 for "L ARCH" and 16380 times 2, as another pair would
    // pass the limit. One blank fills the tail to exactly 32767.
    tail.resize(32767, ' ');
    RunResult r = run_in(dir, {tail});
    EXPECT_EQ(screen_body(r), USING);
    EXPECT_FALSE(r.output.empty());

    // One character more makes 32768, and the tail is refused as a whole: no archive is opened,
    // nothing is listed and the echo is empty.
    r = run_in(dir, {tail + "B"});
    EXPECT_EQ(screen_body(r), tail_error("", PARAMETER_ERROR));
    EXPECT_EQ(r.output, "");
}

TEST_F(TailTest, ClosedStandardOutputEndsTheListingNormally) {  // a bash pipeline (Windows: windows_test)
    // Far more than a pipe holds, to a reader that takes one byte and goes away.
    std::string operands;
    // By the operand rule above, 2000 operands give 2000 listings, so the program is still writing
    // when the reader leaves.
    for (int i = 0; i < 2000; ++i) operands += " A";
    // PIPESTATUS exists in bash and not in plain sh, hence the script run through bash. Its first
    // element is the program's own status, where $? would give that of head. The screen goes to a
    // file, so the broken pipe touches standard output alone.
    dir.write("run.sh", "cd '" + dir.path() + "' && " + target_shell_command(BINARY) + " L ARCH" + operands +
                            " 2>screen.txt | head -c 1 >/dev/null; echo ${PIPESTATUS[0]} >status.txt\n");
    // This status is that of the script's last command, the echo. How the program itself ended is
    // read from status.txt.
    ASSERT_EQ(std::system(("bash " + dir.file("run.sh")).c_str()), 0);
    EXPECT_EQ(dir.read("screen.txt"), BANNER + USING + CLOSING);
    // A program killed by SIGPIPE would leave 128 + 13 = 141 here. Zero means it took the failed
    // write as a normal end, and the closing notice on the screen shows that it ran to its end.
    EXPECT_EQ(dir.read("status.txt"), "0\n");
}
#endif

}  // namespace
}  // namespace quillow::test
