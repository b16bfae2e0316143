// quillow-wrap's command line: the Unix conventions quillow itself cannot
// follow (--help, --version, exit status 2 on a usage error), -o, "--", and
// every FILE handled even when one fails.
#include "wrap_common.h"

namespace quillow::test {
namespace {

// The second line of each usage error; the tests compare it whole, so its two spaces and the
// newline at its end count.
const std::string USAGE_HINT = "Usage: quillow-wrap [--flatten] [-o OUTPUT] FILE...  (quillow-wrap --help tells more)\n";

// A bare archive, without the MacBinary header that ArchiveInputSpec asks for by default. Each
// call builds the same bytes, so a test can write one copy as input and compare the wrapped result
// with another.
Bytes small_archive() {
    ArchiveInputSpec layout;
    layout.macbinary = false;
    EntryInput e;
    e.name = "Note";
    e.data.content = to_bytes("a note\r");
    layout.entries = {e};
    return build_archive(layout);
}

struct UsageCase {
    std::vector<std::string> args;
    std::string error;  // the first line on standard error, without the program's name
};

// Both inputs exist, so each error can only come from the command line. --flat shows that an
// option is not accepted by its first letters, and -o with out alone shows that -o takes the next
// argument, which then no longer counts as a FILE.
TEST(WrapUsageTest, UsageErrorsExitWithTwoAndWrapNothing) {
    const std::vector<UsageCase> cases = {
        {{}, "no FILE given"},
        {{"--flat", "a.sit"}, "unknown option '--flat'"},
        {{"-x", "a.sit"}, "unknown option '-x'"},
        {{"-o", "out", "a.sit", "b.sit"}, "-o names one output file, for one FILE only"},
        {{"a.sit", "-o"}, "-o needs the name of the output file"},
        {{"-o", "one", "-o", "two", "a.sit"}, "-o given twice"},
        {{"-o", "out"}, "no FILE given"},
    };
    TempDir dir;
    dir.write("a.sit", small_archive());
    dir.write("b.sit", small_archive());
    for (const UsageCase& c : cases) {
        const RunResult r = run_wrap(dir, c.args);
        EXPECT_EQ(r.screen, "quillow-wrap: " + c.error + "\n" + USAGE_HINT) << testing::PrintToString(c.args);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.exit_code, 2);
    }
    // Checked once after all the runs: no output may have appeared beside the two inputs.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.sit", "b.sit"}));
}

TEST(WrapUsageTest, HelpAndVersionGoToStandardOutput) {
    TempDir dir;
    RunResult r = run_wrap(dir, {"--version"});
    EXPECT_EQ(r.output, "quillow-wrap " + WRAP_VERSION + "\n");
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.exit_code, 0);
    // The extra argument names no file in the folder, and the status must still be 0.
    r = run_wrap(dir, {"--help", "anything"});
    // rfind from position 0 can match only at the very beginning, so the help must open with this
    // line.
    EXPECT_EQ(r.output.rfind("Usage: quillow-wrap [--flatten] [-o OUTPUT] FILE...\n", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("Exit status: 0\nwhen every FILE was wrapped, 1 when any was refused, 2 on a usage error.\n"),
              std::string::npos);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

TEST(WrapUsageTest, OutputNamedWithDashO) {
    TempDir dir;
    dir.write("in.sit", small_archive());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "out.sit", "in.sit"}, {"in.sit", "-oout2.sit"}}) {
        const RunResult r = run_wrap(dir, args);
        // The first command line gives -o and its value as two arguments before the FILE, the
        // second joins them in one argument after it.
        const std::string output = args[0] == "-o" ? "out.sit" : "out2.sit";
        EXPECT_EQ(r.screen, report_of("in.sit", "bare archive -> " + output + ": 1 entry"));
        EXPECT_EQ(r.exit_code, 0);
        ExpectedFinder finder;
        finder.name = "in.sit";  // the input's name, not the output's
        const Bytes wrapped = read_bytes(dir.file(output));
        // The dates come from the output itself, at the byte where macbinary_header puts its first
        // date, so the test need not know the time of the run.
        finder.created = finder.modified = be32_at(wrapped, 91);
        expect_wrapper(wrapped, small_archive(), finder);
    }
}

TEST(WrapUsageTest, DoubleDashEndsTheOptions) {
    TempDir dir;
    dir.write("-a.sit", small_archive());
    const RunResult r = run_wrap(dir, {"--", "-a.sit"});
    // The suffix is added to the whole name, .sit included.
    EXPECT_EQ(r.screen, report_of("-a.sit", "bare archive -> -a.sit.SIT: 1 entry"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(dir.exists("-a.sit.SIT"));
}

// The output goes beside the input, wherever that is.
TEST(WrapUsageTest, OutputBesideAnInputInAnotherFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/x.sit", small_archive());
    const RunResult r = run_wrap(dir, {"sub/x.sit"});
    EXPECT_EQ(r.screen, report_of("sub/x.sit", "bare archive -> sub/x.sit.SIT: 1 entry"));
    const Bytes wrapped = read_bytes(dir.file("sub/x.sit.SIT"));
    ExpectedFinder finder;
    // The name in the wrapper is the last part of the path, without the folder.
    finder.name = "x.sit";
    finder.created = finder.modified = be32_at(wrapped, 91);
    expect_wrapper(wrapped, small_archive(), finder);
}

}  // namespace
}  // namespace quillow::test
