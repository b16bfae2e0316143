// The L and V listings on standard output, and the walk over the entries:
// columns, methods as characters, sizes, dates, counts and damaged headers.
#include "cli_common.h"

namespace quillow::test {
namespace {

const std::string USING = using_line("C:\\ARCH.SIT");
// The report when a header is expected but the archive has ended; the lines already listed stay on
// standard output.
const std::string SHORT_READ = "Error reading file: C:\\ARCH.SIT\r\nShort read reading subfile header\r\n";
const std::string HEADER_CRC_WARNING = "\r\nWarning: Subfile header CRC does not match computed CRC.\r\n";

// The caller passes values already padded: sizes to 6 characters, dates to 10, so that the two
// lines come to 55 and 54 bytes with their line ends.
std::string detail_lines(const std::string& data_size, const std::string& rsrc_size, const std::string& created,
                         const std::string& modified) {
    return ".. Data Fork size: " + data_size + " Resource Fork size: " + rsrc_size + " \r\n" +
           ".. Created: " + created + "    Last modified: " + modified + " \r\n";
}

// Each call builds its archive in a fresh folder. The archive is named without its extension, so
// USING also checks that ARCH is opened as ARCH.SIT.
RunResult list(const ArchiveInputSpec& layout, const std::string& command = "L") {
    TempDir dir;
    dir.write("ARCH.SIT", build_archive(layout));
    return run_in(dir, {command, "ARCH"});
}

TEST(ListingTest, BriefAndVerboseLinesColumnForColumn) {
    ArchiveInputSpec layout;
    EntryInput a;
    a.name = std::string(63, 'L');
    a.file_type = "APPL";
    a.creator = "GJBU";
    // The declared length, 999999, is the largest that fits the six-digit column; the single byte
    // of content does not affect it.
    a.rsrc = {Bytes(1, 'r'), 1, {}, 999999};
    a.data = {Bytes(1, 'd'), 2, {}, 0};
    a.created = 2'655'936'000u;  // 1988-02-29
    a.modified = 0xFFFFFFFFu;    // 2040-02-06
    EntryInput b;
    b.name = "";
    b.file_type = "\x01$\x7f\xff";
    b.creator = "a b ";
    // Methods are shown as the character 30h plus the method number, so 10 gives 3Ah, a colon.
    b.rsrc.method = 10;
    b.rsrc.stored = Bytes{};
    b.data.method = 0xD5;  // 30h + D5h wraps to 05h
    b.data.stored = Bytes{};
    // Sizes keep only their last six digits, with leading zeros blanked: 1,000,000 shows as a lone
    // 0 and 1,234,567 as 234567.
    b.rsrc.length = 1'000'000;
    b.data.length = 1'234'567;
    // Dates count seconds from 1 January 1904, so 0 is that day itself.
    b.created = 0;
    b.modified = 3'034'713'600u;  // 2000-03-01
    EntryInput c;
    c.name = "Shown cut";
    c.name_length = 200;  // outside the format: cut at 63 bytes of the field
    layout.entries = {a, b, c};

    const std::string brief_a = brief_line(std::string(63, 'L'), "APPL", "GJBU", '1', '2');
    const std::string brief_b = brief_line("", "\x01$\x7f\xff", "a b ", ':', '\x05');
    // The nine characters of the name and the 54 zero bytes after them make up the 63 bytes shown;
    // the zeros reach the output as they are.
    const std::string name_c = "Shown cut" + std::string(54, '\0');
    const std::string brief_c = brief_line(name_c, "TEXT", "ttxt", '0', '0');

    RunResult r = list(layout, "L");
    EXPECT_EQ(screen_body(r), USING);
    EXPECT_EQ(r.output, HEADING + brief_a + brief_b + brief_c);

    r = list(layout, "V");
    EXPECT_EQ(screen_body(r), USING);
    EXPECT_EQ(r.output,
              HEADING + brief_a + detail_lines("     0", "999999", " 2/29/1988", " 2/06/2040") +
                  brief_b + detail_lines("234567", "     0", " 1/01/1904", " 3/01/2000") +
                  brief_c + detail_lines("     0", "     0", " 3/25/1987", " 7/25/1987"));
    // Counted apart from the helpers that build the expected text: 162 bytes of heading and 190
    // for each entry, 732 in all.
    EXPECT_EQ(r.output.size(), 82u + 80u + 3u * (81u + 55u + 54u));
}

TEST(ListingTest, WalkFollowsTheFileCountAndStoredLengths) {
    EntryInput plain;
    plain.name = "One";
    plain.rsrc.content = to_bytes("resource bytes");
    plain.data.content = to_bytes("data");
    EntryInput empty = plain;
    empty.name = "Two";
    empty.rsrc.content.clear();
    empty.data.content.clear();
    EntryInput bad_crc = plain;
    bad_crc.name = "Bad";
    bad_crc.header_crc = 0x1234;

    const std::string one = brief_line("One", "TEXT", "ttxt", '0', '0');
    const std::string two = brief_line("Two", "TEXT", "ttxt", '0', '0');
    const std::string bad = brief_line("Bad", "TEXT", "ttxt", '0', '0');
    // The count is checked only after an entry has been listed, so 0 still gives one line. It is
    // read as a signed 16-bit number: 32768 and 65535 become -32768 and -1 and behave like 0. A
    // wrong header CRC only warns, on the screen, and the entry is listed all the same.
    const struct {
        const char* what;
        std::vector<EntryInput> entries;
        std::optional<std::uint16_t> count;
        std::string screen;
        std::string output;
    } cases[] = {
        {"three entries in order", {plain, empty, plain}, {}, USING, HEADING + one + two + one},
        {"count 0 still lists the first", {plain, empty}, 0, USING, HEADING + one},
        {"count 0 and nothing after the header", {}, 0, USING + SHORT_READ, HEADING},
        {"count 3, two present", {plain, empty}, 3, USING + SHORT_READ, HEADING + one + two},
        {"count 32768 is negative", {plain, empty}, 32768, USING, HEADING + one},
        {"count 65535 is negative", {plain, empty}, 65535, USING, HEADING + one},
        {"header CRC warning before the line", {plain, bad_crc, plain}, {}, USING + HEADER_CRC_WARNING,
         HEADING + one + bad + one},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveInputSpec layout;
        layout.entries = c.entries;
        layout.file_count = c.count;
        const RunResult r = list(layout);
        EXPECT_EQ(screen_body(r), c.screen);
        EXPECT_EQ(r.output, c.output);
    }
}

TEST(ListingTest, LengthsWrapAroundOrPointPastTheEnd) {
    ArchiveInputSpec layout;
    EntryInput e, f;
    e.name = "Wrap";
    f.name = "Never";
    // 262 + FFFFFF00 + 90 wraps to 150: the first header is read again and again.
    e.rsrc.packed_length = 0xFFFFFF00u;
    e.data.packed_length = 0x90u;
    layout.entries = {e, f};
    // The first header runs from 150 to 262, so the walk never leaves it; only the count ends the
    // loop, after three equal lines.
    layout.file_count = 3;
    const std::string wrap = brief_line("Wrap", "TEXT", "ttxt", '0', '0');
    RunResult r = list(layout);
    EXPECT_EQ(screen_body(r), USING);
    EXPECT_EQ(r.output, HEADING + wrap + wrap + wrap);

    // Now 262 + 7FFFFFFF gives 80000105, far past the end and too large for a signed 32-bit
    // offset: one line, then the short read.
    layout.entries[0].rsrc.packed_length = 0x7FFFFFFFu;
    layout.entries[0].data.packed_length = 0;
    r = list(layout);
    EXPECT_EQ(screen_body(r), USING + SHORT_READ);
    EXPECT_EQ(r.output, HEADING + wrap);
}

TEST(ListingTest, EveryCommandWalksFromTheFirstEntry) {
    TempDir dir;
    ArchiveInputSpec layout;
    EntryInput a, b;
    a.name = "A";
    b.name = "B";
    // Gives the first entry a fork to step over, so the second header does not directly follow the
    // first.
    a.data.content = to_bytes("xyz");
    layout.entries = {a, b};
    dir.write("ARCH.SIT", build_archive(layout));
    const std::string listing = HEADING + brief_line("A", "TEXT", "ttxt", '0', '0') +
                                brief_line("B", "TEXT", "ttxt", '0', '0');
    // Semicolons part several commands within one argument. The archive is announced once and
    // stays in use, and each of the three L commands must start again at entry A; the switch
    // between them changes nothing in the listing.
    const RunResult r = run_in(dir, {"L", "ARCH;L;/-", "L"});
    EXPECT_EQ(screen_body(r), USING + "MacBinary header on output off.\r\n");
    EXPECT_EQ(r.output, listing + listing + listing);
}

}  // namespace
}  // namespace quillow::test
