// What quillow-wrap refuses, each with its one line and exit status 1, and
// nothing written: damaged BinHex and MacBinary, files cut short, StuffIt 5
// and later archives, files that hold no archive, outputs that exist.
#include "wrap_common.h"

#include <cstdio>
#include <functional>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillow::test {
namespace {

// Makes inputs that quillow-wrap must turn down and compares its report, exit status and leftover
// files with what is expected. Most bad inputs start from a good one, a sample file or an archive
// built in memory, which small helpers then cut, alter by a byte or give a false count or CRC. A
// table pairs each input with its report line, and one parameterized test runs every row in a
// fresh directory. The separate tests after it cover refusals that come from the file system:
// missing inputs, existing outputs, links, special files and a failed write. Those that need POSIX
// calls are left out on Windows.
const std::string T45 = "testfile.stuffit45_dlx.mac9.sit";
const std::string STUFFIT5_LINE =
    "StuffIt (c)1997-2002 Aladdin Systems, Inc., http://www.aladdinsys.com/StuffIt/\r\n\x1A";

// A cut beyond the end returns the whole input, because n is clamped to the size.
Bytes first(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

Bytes mtest() { return read_bytes(TEST_DATA + "mtest.sit.hqx"); }

// The BinHex text with the character at offset changed to another BinHex character.
Bytes changed_character(std::size_t offset) {
    // Both letters belong to the BinHex alphabet and the new one always differs from the old, so
    // the text still decodes and only a CRC can show the change. The offset must not fall on a
    // line break, which would turn into an extra character.
    Bytes b = mtest();
    b[offset] = b[offset] == 'A' ? 'B' : 'A';
    return b;
}

Bytes inserted(Bytes b, std::size_t offset, std::uint8_t byte) {
    // The new byte takes exactly this offset and pushes the rest back by one, so the report can be
    // expected to name the same offset.
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(offset), byte);
    return b;
}

// The offset of the n-th character after the ':' that opens the text.
std::size_t text_character(std::size_t n) {
    const Bytes b = mtest();
    // The search includes the line feed so that a ':' within an earlier line is not taken for the
    // opening one.
    std::size_t at = as_string(b).find("\n:") + 2;
    // Counts from 0: text_character(3) is the fourth character. Line breaks carry no data and are
    // not counted. Four characters decode to three bytes, the name's length and its first two
    // letters, so changing the fourth alters only the second letter: the header keeps its length
    // and fails on its CRC alone.
    for (std::size_t seen = 0;; ++at)
        if (b[at] != '\r' && b[at] != '\n' && seen++ == n) return at;
}

// The offset of the n-th character before the ':' that closes the text.
std::size_t closing_character(std::size_t n) {
    const Bytes b = mtest();
    std::size_t at = as_string(b).rfind(':');
    // Counts from 1, backwards: closing_character(1) is the last character before the ':'. At 6
    // bits each, 60 characters reach about 45 bytes back, past the 2-byte CRC at the end and into
    // the resource fork, so the stored CRC stays as it was.
    for (std::size_t seen = 0;; ) {
        --at;
        if (b[at] != '\r' && b[at] != '\n' && ++seen == n) return at;
    }
}

// With no count given the archive is well formed and wraps as "2 entries"; a count puts that
// number in the archive header while the entries stay two.
Bytes small_archive(std::optional<std::uint16_t> count = std::nullopt) {
    ArchiveInputSpec layout;
    layout.macbinary = false;
    EntryInput a;
    a.name = "One";
    a.data.content = to_bytes("first");
    EntryInput b;
    b.name = "Two";
    b.rsrc.content = to_bytes("second");
    layout.entries = {a, b};
    layout.file_count = count;
    return build_archive(layout);
}

Bytes macbinary_with_crc(std::uint16_t crc) {
    Bytes b = make_macbinary(MacBinaryInput{}, small_archive());
    // Bytes 124 and 125 hold the header's CRC, high byte first: 0x1234 is stored as 12h, 34h. The
    // bytes it covers are untouched.
    b[124] = static_cast<std::uint8_t>(crc >> 8);
    b[125] = static_cast<std::uint8_t>(crc);
    return b;
}

std::string hex4(unsigned value) {
    char text[8];
    // The mask keeps the value to four digits, which with the ending zero fit the buffer; 0xA3
    // gives "00A3".
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// The input and line are functions so that sample files are read when a row's test runs, not when
// the table is built.
struct RefusalCase {
    std::string label;
    std::function<Bytes()> input;
    std::function<std::string()> line;  // the report after "FILE: "
    bool prefix = false;                // the line begins so (what follows depends on the damage)
};

// GoogleTest calls this to describe a row; without it a failure would show the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

std::vector<RefusalCase> refusal_cases() {
    MacBinaryInput text_file;
    text_file.type = "TEXT";
    text_file.creator = "ttxt";
    MacBinaryInput stuffit5;
    stuffit5.type = "SIT5";
    const Bytes s5 = to_bytes(STUFFIT5_LINE + std::string(200, '\0'));
    const std::string none = "no StuffIt 1.x archive found: it is no bare archive, and no MacBinary or BinHex 4.0 file holding one";
    const std::string s5_line = "a StuffIt 5 or later archive: quillow reads StuffIt 1.x archives only";
    // The lambdas capture by value because they outlive this function's locals. Numbers in the
    // lines follow from the cuts: 2000 bytes of MacBinary less the 128-byte header leave 1872, and
    // a bare archive cut at 900 ends 40 bytes into the entry header at 860.
    return {
        {"a changed BinHex character in the data fork", [] { return changed_character(5000); },
         [] { return std::string("BinHex data fork CRC mismatch (stored 1272, computed "); }, true},
        {"a changed BinHex character in the header", [] { return changed_character(text_character(3)); },
         [] { return std::string("BinHex header CRC mismatch (stored F47D, computed "); }, true},
        {"a changed BinHex character in the resource fork", [] { return changed_character(closing_character(60)); },
         [] { return std::string("BinHex resource fork CRC mismatch (stored F18C, computed "); }, true},
        {"a byte that is no BinHex character", [] { return inserted(mtest(), 5000, '~'); },
         [] { return std::string("BinHex text damaged: the byte 7Eh at offset 5000 of the file is no BinHex 4.0 character"); }},
        {"BinHex text cut in its data fork", [] { return first(mtest(), 5000); },
         [] { return std::string("file cut short: its BinHex text ends in the data fork (after "); }, true},
        {"the BinHex line and no text", [] { return to_bytes("(This file must be converted with BinHex 4.0)\r\n"); },
         [] { return std::string("BinHex text cut short: no ':' opens it after its BinHex 4.0 line"); }},
        {"MacBinary cut in its data fork", [] { return first(read_bytes(TEST_DATA + T45 + ".bin"), 2000); },
         [] { return std::string("file cut short: its MacBinary header gives a data fork of 2804 bytes, and only 1872 follow the header"); }},
        {"a bare archive cut in a fork", [] { return first(read_bytes(TEST_DATA + T45), 2000); },
         [] { return std::string("archive cut short: the forks of entry 'testfile.PICT' at offset 860 end at 2442, past the archive's end at 2000"); }},
        {"a bare archive cut in a header", [] { return first(read_bytes(TEST_DATA + T45), 900); },
         [] { return std::string("archive cut short: it ends at offset 900, inside the header of the entry at offset 860"); }},
        {"an archive header counting more entries than there are", [] { return small_archive(3); },
         [] { return "the archive header counts 3 entries, but the archive ends after 2 of them, at offset " +
                     std::to_string(small_archive().size()); }},
        {"the signatures and no more", [] { return first(small_archive(), 14); },
         [] { return std::string("archive cut short: 14 bytes, fewer than its 22-byte header"); }},
        {"a MacBinary II header with a wrong CRC", [] { return macbinary_with_crc(0x1234); },
         [] {
             const Bytes b = macbinary_with_crc(0x1234);
             // The CRC covers the 124 bytes before its own field, so the expected value is
             // computed here and follows any change in the builder's header.
             return "MacBinary header CRC wrong (stored 1234, computed " + hex4(xmodem_crc(b.data(), 124)) +
                    "): the header is damaged";
         }},
        {"a StuffIt 5 archive", [s5] { return s5; }, [s5_line] { return s5_line; }},
        {"a StuffIt 5 archive in MacBinary", [s5, stuffit5] { return make_macbinary(stuffit5, s5); },
         [s5_line] { return s5_line; }},
        {"a StuffIt X archive", [] { return to_bytes("StuffIt!" + std::string(100, '\x01')); },
         [s5_line] { return s5_line; }},
        {"a text file", [] { return to_bytes("Just some text.\n"); }, [none] { return none; }},
        {"an empty file", [] { return Bytes(); }, [none] { return none; }},
        {"MacBinary II of a text file", [text_file] { return make_macbinary(text_file, to_bytes("text\r")); },
         [] { return std::string("no StuffIt 1.x archive found: the data fork of this MacBinary II file (TEXT/ttxt) holds none"); }},
    };
}

class WrapRefusalsTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WrapRefusalsTest, OneLineStatusOneNothingWritten) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    dir.write("input", c.input());
    const RunResult r = run_wrap(dir, {"input"});
    const std::string expected = report_of("input", c.line());
    if (c.prefix) {
        // The last character of the expected report is its line end, which is dropped because the
        // computed CRC or offset follows at that point. The count below then makes sure that the
        // rest is still a single line.
        EXPECT_EQ(r.screen.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
        EXPECT_EQ(std::count(r.screen.begin(), r.screen.end(), '\n'), 1) << r.screen;
    } else {
        EXPECT_EQ(r.screen, expected);
    }
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.exit_code, 1);
    // An exact listing also catches a partial or temporary file left under another name.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"input"});
}

std::string test_name(const std::string& label) {
    std::string name;
    // GoogleTest accepts only letters, digits and underscores here, and names must be unique, so
    // two labels must not differ in punctuation alone. The cast keeps isalnum defined for negative
    // char values.
    for (char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Refusals, WrapRefusalsTest, ::testing::ValuesIn(refusal_cases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return test_name(info.param.label); });

TEST(WrapRefusalTest, MissingFileIsRefused) {
    TempDir dir;
    const RunResult r = run_wrap(dir, {"nothing.hqx"});
    EXPECT_EQ(r.screen, report_of("nothing.hqx", "cannot open it: no such file"));
    EXPECT_EQ(r.exit_code, 1);
}

// An output that exists is left as it is; the other inputs are still wrapped.
TEST(WrapRefusalTest, ExistingOutputIsNotOverwrittenAndTheRestGoesOn) {
    TempDir dir;
    dir.write("a.sit", small_archive());
    dir.write("b.sit", small_archive());
    dir.write("a.sit.SIT", std::string("precious"));
    // The good input comes last, so it is wrapped only if the run continues after both kinds of
    // refusal.
    const RunResult r = run_wrap(dir, {"a.sit", "missing", "b.sit"});
    EXPECT_EQ(r.screen, report_of("a.sit", "a.sit.SIT exists: not overwritten") +
                            report_of("missing", "cannot open it: no such file") +
                            report_of("b.sit", "bare archive -> b.sit.SIT: 2 entries"));
    // One refused input is enough for status 1, although b.sit was wrapped.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(dir.read("a.sit.SIT"), "precious");
    // The archive is padded to whole 128-byte blocks after the header: 300 bytes would take 3
    // blocks, 384 bytes, and make a file of 512.
    EXPECT_EQ(read_bytes(dir.file("b.sit.SIT")).size(), 128 + (small_archive().size() + 127) / 128 * 128);
}

#ifndef _WIN32
// A link at the output's name counts as an existing file: nothing is
// written through it, not even where a dangling one points.
TEST(WrapRefusalTest, LinkAtTheOutputNameIsNotFollowed) {
    TempDir dir;
    dir.write("a.sit", small_archive());
    // The relative target resolves in the link's own directory, which is where the last check
    // looks for it. As it does not exist, a test for existence that followed the link would find
    // the name free.
    ASSERT_EQ(symlink("target", dir.file("a.sit.SIT").c_str()), 0);
    const RunResult r = run_wrap(dir, {"a.sit"});
    EXPECT_EQ(r.screen, report_of("a.sit", "a.sit.SIT exists: not overwritten"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(dir.exists("target"));
}

TEST(WrapRefusalTest, DirectoriesAndFifosAreNoInputs) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    // Nothing ever writes to the fifo, so a plain blocking open for reading would hang instead of
    // reporting.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    const RunResult r = run_wrap(dir, {"folder", "fifo"});
    EXPECT_EQ(r.screen, report_of("folder", "not a regular file") + report_of("fifo", "not a regular file"));
    EXPECT_EQ(r.exit_code, 1);
}

// A write that fails (here at the file-size limit) leaves no output behind.
TEST(WrapRefusalTest, FailedWriteRemovesTheOutput) {
    TempDir dir;
    const Bytes archive = build_archive([] {
        ArchiveInputSpec layout;
        layout.macbinary = false;
        EntryInput big;
        big.data.content = Bytes(200000, 7);
        layout.entries = {big};
        return layout;
    }());
    // The input is written by the test itself; the size limit is set only in the options of the
    // run below.
    dir.write("big.sit", archive);
    RunOptions options;
    options.args = {"big.sit"};
    options.file_size_limit = 100000;
    const RunResult r = run_program(WRAP_BINARY, dir.path(), options);
    EXPECT_EQ(r.screen,
              report_of("big.sit", "cannot write big.sit.SIT: no room left (disk, quota or file-size limit full)"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(dir.exists("big.sit.SIT"));
}
#endif

}  // namespace
}  // namespace quillow::test
