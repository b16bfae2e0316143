// E and X as a user runs them, names typed on a redirected standard input:
// the prompts and reports on the screen, and the files written, byte for byte.
#include "cli_common.h"

#include <sys/stat.h>

namespace quillow::test {
namespace {

// The operand is typed as ARCH; the program completes it with the drive, the directory and .SIT,
// and reports it so.
const std::string USING = using_line("C:\\ARCH.SIT");
const std::string CRC_WARNING = "Warning: Subfile contentual CRC does not match computed CRC.\r\n";

// The path is the completed one, as the program reports it: "cut" typed at the prompt appears as
// C:\cut.
std::string write_error(const std::string& path, const std::string& text) {
    return "Error writing face file: " + path + "\r\n" + text + "\r\n";
}
// The operand is padded to 64 columns, so an empty one, as in the empty archive's test, shows as
// 64 blanks.
std::string not_found(const std::string& operand) {
    std::string padded = operand;
    padded.resize(64, ' ');
    return "\r\nSubfile name: " + padded + "\r\nID not in library - command skipped\r\n";
}

// The i * 7 term alone repeats after 256 bytes; i >> 8 shifts each such block by one, so a block
// written twice or in the wrong place is noticed. With seed 1, byte 0 is 1 and byte 256 is 2.
Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// Two entries with both forks, a third with a data fork only.
ArchiveInputSpec three_entries() {
    // The lengths sit around the 512-byte chunk: 300 and 15, then 513 and 512, then a single byte.
    // The entry without a resource fork shows that an absent fork gets no prompt, so a full
    // extraction asks five times.
    ArchiveInputSpec layout;
    EntryInput a;
    a.name = "ReadMe";
    a.rsrc.content = pattern(300, 1);
    a.data.content = to_bytes("Read me first.\r");
    EntryInput b;
    b.name = "My File";
    b.file_type = "APPL";
    b.creator = "MYAP";
    b.rsrc.content = pattern(513, 2);
    b.data.content = pattern(512, 3);
    EntryInput c;
    c.name = "notes";
    c.data.content = to_bytes("n");
    layout.entries = {a, b, c};
    return layout;
}

// One run with its directory. The files written can be read for as long as this object lives, so
// it must outlast the checks on them; body is the screen without banner and closing notice.
struct Extraction {
    TempDir dir;
    RunResult run;
    std::string body;
};

// Runs with the archive as ARCH.SIT and MacBinary output off unless asked.
void extract(Extraction& x, const ArchiveInputSpec& layout, std::vector<std::string> args, const std::string& input) {
    // Written into a directory that the caller may already have filled, which is how tests set up
    // old or locked files before the run.
    x.dir.write("ARCH.SIT", build_archive(layout));
    x.run = run_in(x.dir, std::move(args), input);
    // This also checks for return code 0: even a run that reports write errors on the screen has
    // to end with it.
    x.body = screen_body(x.run);
}

TEST(ExtractTest, EveryEntryInOrderResourceBeforeData) {
    Extraction x;
    const ArchiveInputSpec layout = three_entries();
    // One typed line answers one prompt, in the order resource then data within an entry, so a
    // fork offered out of turn would put its bytes under the wrong name.
    extract(x, layout, {"/-", "E", "ARCH"}, "r1\nd1\nr2\nd2\nd3\n");
    EXPECT_EQ(x.body, "MacBinary header on output off.\r\n" + USING + rsrc_prompt("ReadMe") + WRITTEN +
                          data_prompt("ReadMe") + WRITTEN + rsrc_prompt("My File") + WRITTEN +
                          data_prompt("My File") + WRITTEN + data_prompt("notes") + WRITTEN);
    // The prompts and reports belong to run.screen; this other output has to stay empty.
    EXPECT_EQ(x.run.output, "");
    EXPECT_EQ(read_bytes(x.dir.file("r1")), layout.entries[0].rsrc.content);
    EXPECT_EQ(read_bytes(x.dir.file("d1")), layout.entries[0].data.content);
    EXPECT_EQ(read_bytes(x.dir.file("r2")), layout.entries[1].rsrc.content);  // 513: a chunk of 512 and one of 1
    EXPECT_EQ(read_bytes(x.dir.file("d2")), layout.entries[1].data.content);  // exactly one chunk
    EXPECT_EQ(read_bytes(x.dir.file("d3")), layout.entries[2].data.content);
    // Comparing the whole listing, and not just the expected names, also catches a stray extra
    // file.
    EXPECT_EQ(x.dir.list(), (std::vector<std::string>{"ARCH.SIT", "d1", "d2", "d3", "r1", "r2"}));
}

// Each command gets a directory of its own, so the second cannot meet the first one's file. With
// no /- given, the compared files include the 128-byte header.
TEST(ExtractTest, XIsTheSameCommandAsE) {
    Extraction e, xx;
    extract(e, three_entries(), {"E", "ARCH", "notes"}, "out\n");
    extract(xx, three_entries(), {"X", "ARCH", "notes"}, "out\n");
    EXPECT_EQ(e.body, xx.body);
    EXPECT_EQ(e.dir.read("out"), xx.dir.read("out"));
}

// An empty line answers each prompt, which skips the fork: the screen shows which entries were
// found and no WRITTEN follows. The prompts show the name in capitals because a search by operand
// puts the upper-cased operand in place of the stored name. Words after the command are joined
// with a blank, so "notes" and "X" search for the single name "NOTES X", while a comma starts a
// new search at the first entry.
TEST(ExtractTest, OperandsChooseEntriesByNameWithoutRegardToCase) {
    const std::string long_operand = std::string(64, 'Z') + "NOTES!";  // 70: searched as 64, then 6
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::string screen;  // after the "Using" line
    } cases[] = {
        {"lower case finds, announced in capitals", {"e", "arch", "readme"}, "\n\n",
         rsrc_prompt("README") + data_prompt("README")},
        {"inner blank belongs to the name", {"E", "ARCH", "my file"}, "\n\n",
         rsrc_prompt("MY FILE") + data_prompt("MY FILE")},
        {"commas separate, each from the first entry", {"E", "ARCH", "notes,ReadMe, notes"}, "\n\n\n\n",
         data_prompt("NOTES") + rsrc_prompt("README") + data_prompt("README") + data_prompt("NOTES")},
        {"leading commas and blanks skipped", {"E", "ARCH", ",", ",notes"}, "\n", data_prompt("NOTES")},
        {"no match, then the next operand", {"E", "ARCH", "nothing,notes"}, "\n",
         not_found("NOTHING") + data_prompt("NOTES")},
        {"a blank before the next word is part of it", {"E", "ARCH", "notes", "X"}, "\n", not_found("NOTES X")},
        {"over 64 characters: two operands", {"E", "ARCH", long_operand}, "",
         not_found(std::string(64, 'Z')) + not_found("NOTES!")},
        {"slash after the command is a name", {"E", "ARCH", "/D"}, "", not_found("/D")},
        {"extract then list", {"E", "ARCH", "notes;L"}, "\n", data_prompt("NOTES")},
    };
    // A fresh directory and run for each row, so no row depends on the files or switches of
    // another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Extraction x;
        extract(x, three_entries(), c.args, c.input);
        EXPECT_EQ(x.body, USING + c.screen);
    }
}

// The operand TWIN matches the stored "Twin  ": blanks at the end do not count in the comparison,
// yet the prompt keeps them. The second entry would match as well, but the search stops at the
// first, so just two prompts appear, and the content of r shows which entry was taken.
TEST(ExtractTest, FirstOfTwoEntriesWithTheSameNameAndTrailingBlanks) {
    ArchiveInputSpec layout = three_entries();
    layout.entries[0].name = "Twin  ";
    layout.entries[1].name = "twin";
    Extraction x;
    extract(x, layout, {"/-", "E", "ARCH", "TWIN"}, "r\nd\n");
    EXPECT_EQ(x.body, "MacBinary header on output off.\r\n" + USING + rsrc_prompt("TWIN  ") + WRITTEN +
                          data_prompt("TWIN  ") + WRITTEN);
    EXPECT_EQ(read_bytes(x.dir.file("r")), layout.entries[0].rsrc.content);
}

// Several switches may share one argument, and each reports in the order typed. They stay in force
// across commands until another changes them.
TEST(ExtractTest, ForkSwitchesOfferOnlyTheirForks) {
    const ArchiveInputSpec layout = three_entries();
    Extraction d;
    extract(d, layout, {"/D/-", "E", "ARCH"}, "d1\nd2\nd3\n");
    EXPECT_EQ(d.body, "Only the data fork is to be extracted.\r\nMacBinary header on output off.\r\n" + USING +
                          data_prompt("ReadMe") + WRITTEN + data_prompt("My File") + WRITTEN +
                          data_prompt("notes") + WRITTEN);
    EXPECT_EQ(read_bytes(d.dir.file("d2")), layout.entries[1].data.content);
    EXPECT_EQ(read_bytes(d.dir.file("d3")), layout.entries[2].data.content);

    Extraction r;
    // /R holds for the first E, so "notes", which has no resource fork, is passed over there. /B
    // then lifts the limit, and the second E can offer its data fork.
    extract(r, layout, {"/R/-", "E", "ARCH;/B", "E", "notes"}, "r1\nr2\nd3\n");
    EXPECT_EQ(r.body, "Only the resource fork is to be extracted.\r\nMacBinary header on output off.\r\n" + USING +
                          rsrc_prompt("ReadMe") + WRITTEN + rsrc_prompt("My File") + WRITTEN +
                          "Both forks are to be extracted (if present).\r\n" + data_prompt("NOTES") + WRITTEN);
    EXPECT_EQ(read_bytes(r.dir.file("r2")), layout.entries[1].rsrc.content);
    EXPECT_EQ(read_bytes(r.dir.file("d3")), layout.entries[2].data.content);
}

// Two lines are given for five prompts. The last three prompts still appear and count as skipped
// once the input has ended, so the command runs through to the last entry.
TEST(ExtractTest, SkippingAndTheEndOfInput) {
    Extraction x;
    // Enter skips the first fork; the input ends after the second name.
    extract(x, three_entries(), {"/-", "E", "ARCH"}, "\nd1\n");
    EXPECT_EQ(x.body, "MacBinary header on output off.\r\n" + USING + rsrc_prompt("ReadMe") +
                          data_prompt("ReadMe") + WRITTEN + rsrc_prompt("My File") + data_prompt("My File") +
                          data_prompt("notes"));
    // A skipped fork leaves no file behind, not even an empty one.
    EXPECT_EQ(x.dir.list(), (std::vector<std::string>{"ARCH.SIT", "d1"}));
}

#ifndef _WIN32  // names that differ in case only, and 80-byte paths from the root of C: (Windows: windows_test)
// Five prompts take their names from the input in order. The carriage return after old.txt and the
// blanks before sub are dropped, and the backslash leads into the subdirectory. The empty line
// after the 80-character name answers no prompt of its own: the fifth prompt gets nodir\x, and
// "last" stays unread.
TEST(ExtractTest, TypedNamesAreCompletedAndReplaceOldFiles) {
    Extraction x;
    // Longer than the 300 bytes that replace it, so a file overwritten in place without being cut
    // would show by its size.
    x.dir.write("OLD.TXT", std::string(5000, 'o'));
    std::filesystem::create_directory(x.dir.file("sub"));
    const std::string name79(79, 'n');
    const std::string name80 = std::string(79, 'm') + "X";
    extract(x, three_entries(), {"/-", "E", "ARCH"},
            "old.txt\r\n   sub\\lead\n" + name79 + "\n" + name80 + "\nnodir\\x\nlast\n");
    EXPECT_EQ(x.body, "MacBinary header on output off.\r\n" + USING + rsrc_prompt("ReadMe") + WRITTEN +
                          data_prompt("ReadMe") + WRITTEN + rsrc_prompt("My File") + WRITTEN +
                          data_prompt("My File") + WRITTEN + data_prompt("notes") +
                          write_error("C:\\nodir\\x", "Path not found"));
    // The delete finds OLD.TXT without regard to case; the new file is that very entry, its case kept.
    EXPECT_EQ(x.dir.read("OLD.TXT").size(), 300u);
    EXPECT_FALSE(x.dir.exists("old.txt"));
    EXPECT_TRUE(x.dir.exists("sub/lead"));
    // "C:\" and 77 characters fill the 80 bytes of a path.
    EXPECT_TRUE(x.dir.exists(std::string(77, 'n')));
    // The 80-character name is cut to the same 77, so its final X does not reach the file name.
    EXPECT_TRUE(x.dir.exists(std::string(77, 'm')));
}
#endif

// Five entries but four typed names, because "Nothing" has no stored data and so gets no prompt in
// spite of its expanded length of 99. A wrong CRC is a warning only: WRITTEN still follows and the
// file is kept.
TEST(ExtractTest, ForkLengthsAndCrcs) {
    ArchiveInputSpec layout;
    EntryInput none;       // stored length 0 both: no output at all
    none.name = "Nothing";
    none.rsrc.length = 99; // expanded length without stored data
    EntryInput empty;      // stored data, expanded length 0
    empty.name = "Empty";
    empty.data.stored = to_bytes("zz");
    empty.data.length = 0;
    EntryInput bad;        // wrong stored CRC
    bad.name = "Bad";
    bad.data.content = to_bytes("checked");
    bad.data.crc = 0xBEEF;
    EntryInput shorter;    // expanded length beyond the stored data: reads into the next entry
    shorter.name = "Short";
    shorter.data.content = to_bytes("0123456789");
    // Ten bytes are stored and 20 asked for, so the last ten come from whatever follows in the
    // archive, and the CRC over them does not match. "After" still extracts correctly, which shows
    // that the next entry is found by the stored length and not by how far the reading went.
    shorter.data.length = 20;
    EntryInput after;
    after.name = "After";
    after.data.content = to_bytes("still right");
    layout.entries = {none, empty, bad, shorter, after};

    Extraction x;
    extract(x, layout, {"/-", "E", "ARCH"}, "empty\nbad\nshort\nafter\n");
    EXPECT_EQ(x.body, "MacBinary header on output off.\r\n" + USING + data_prompt("Empty") + WRITTEN +
                          data_prompt("Bad") + CRC_WARNING + WRITTEN + data_prompt("Short") + CRC_WARNING +
                          WRITTEN + data_prompt("After") + WRITTEN);
    EXPECT_EQ(x.dir.read("empty"), "");
    EXPECT_EQ(x.dir.read("bad"), "checked");
    EXPECT_EQ(x.dir.read("short").substr(0, 10), "0123456789");
    EXPECT_EQ(x.dir.read("short").size(), 20u);
    EXPECT_EQ(x.dir.read("after"), "still right");
}

// Unlike "Short" above, no entry follows to supply the lacking bytes. Of the 700 asked for, the
// first chunk takes 512 of the 600 stored; the second wants 188 and finds 88, so the read fails
// and that chunk is not written.
TEST(ExtractTest, StoredForkEndingAtTheEndOfTheArchiveFails) {
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "Cut";
    e.data.content = pattern(600, 9);
    e.data.length = 700;
    layout.entries = {e};
    Extraction x;
    extract(x, layout, {"/-", "E", "ARCH"}, "cut\n");
    EXPECT_EQ(x.body, "MacBinary header on output off.\r\n" + USING + data_prompt("Cut") +
                          write_error("C:\\cut", "Error FFFF returned"));
    EXPECT_EQ(x.dir.read("cut").size(), 512u);  // the first chunk was written
}

// The header is written before the method is looked at, so a fork that cannot be expanded still
// leaves a file of 128 bytes, or of none with /-.
TEST(ExtractTest, UnknownMethodLeavesTheHeaderOnly) {
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "Later";
    e.data.method = 5;
    e.data.stored = to_bytes("whatever it is");
    e.data.length = 40;
    EntryInput next;
    next.name = "Next";
    next.data.content = to_bytes("n");
    layout.entries = {e, next};
    Extraction x;
    extract(x, layout, {"E", "ARCH"}, "later\nnext\n");
    // The failed fork ends the command: the next entry is not offered.
    EXPECT_EQ(x.body, USING + data_prompt("Later") + write_error("C:\\later", "Error FFFE returned"));
    EXPECT_EQ(x.dir.read("later").size(), 128u);

    // With operands, the failure ends the work on "later" alone; the search for "next" still runs
    // and its fork is written.
    Extraction bare;
    extract(bare, layout, {"/-", "E", "ARCH", "later,next"}, "later\nnext\n");
    EXPECT_EQ(bare.body, "MacBinary header on output off.\r\n" + USING + data_prompt("LATER") +
                             write_error("C:\\later", "Error FFFE returned") + data_prompt("NEXT") + WRITTEN);
    EXPECT_EQ(bare.dir.read("later"), "");
}

// The output header starts as a copy of the archive's own 128 bytes, over which the entry's fields
// are laid. The test marks the archive's header with values found nowhere else, so that each byte
// of the output shows which of the two it came from.
TEST(ExtractTest, MacBinaryHeaderFieldsAndTemplateBytes) {
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "Doc";
    e.file_type = "WORD";
    e.creator = "MACA";
    e.finder_flags = 0xA1B2;
    e.created = 0x11223344;
    e.modified = 0x55667788;
    e.rsrc.content = pattern(10, 4);
    e.data.content = pattern(20, 5);
    layout.entries = {e};
    Bytes archive = build_archive(layout);
    // The archive's own header: bytes the output header must carry over.
    archive[0] = 0x42;
    // Bytes 74 to 82 and 99 to 127 lie outside the fields that the entry replaces. The cast keeps
    // the low eight bits: 0xC0 + 74 is 0x10A, stored as 0x0A.
    for (int i = 74; i <= 82; ++i) archive[i] = static_cast<std::uint8_t>(0xC0 + i);
    for (int i = 99; i <= 127; ++i) archive[i] = static_cast<std::uint8_t>(i);
    // Filled after the three letters of "Doc" to the end of the name field, so that copying a name
    // without clearing the rest would leave j's in the output.
    for (int i = 2 + 3; i < 65; ++i) archive[i] = 'j';  // stale name bytes of the template

    TempDir dir;
    dir.write("ARCH.SIT", archive);
    const RunResult r = run_in(dir, {"E", "ARCH", "doc"}, "rsrc\ndata\n");
    EXPECT_EQ(screen_body(r), USING + rsrc_prompt("DOC") + WRITTEN + data_prompt("DOC") + WRITTEN);

    const Bytes rsrc = read_bytes(dir.file("rsrc"));
    const Bytes data = read_bytes(dir.file("data"));
    ASSERT_EQ(rsrc.size(), 128u + 10u);
    ASSERT_EQ(data.size(), 128u + 20u);
    EXPECT_EQ(Bytes(rsrc.begin() + 128, rsrc.end()), e.rsrc.content);
    EXPECT_EQ(Bytes(data.begin() + 128, data.end()), e.data.content);

    // Built the way the program does it: the archive's header first, then the entry's fields over
    // it, which leaves the untouched ranges as they were marked above.
    Bytes expected(archive.begin(), archive.begin() + 128);
    expected[1] = 3;
    std::fill(expected.begin() + 2, expected.begin() + 65, 0);  // the whole 63-byte name field
    expected[2] = 'D';
    expected[3] = 'O';
    expected[4] = 'C';  // upper-cased by the search
    // These nine bytes fill 65 to 73. Of the flags 0xA1B2 only the high byte is written; B2
    // appears nowhere, and byte 101 keeps the archive's value.
    const Bytes fields = {'W', 'O', 'R', 'D', 'M', 'A', 'C', 'A', 0xA1};
    std::copy(fields.begin(), fields.end(), expected.begin() + 65);
    // These 16 bytes fill 83 to 98: the data length 20 before the resource length 10, then the
    // created and modified dates, high byte first.
    const Bytes lengths_dates = {0, 0, 0, 20, 0, 0, 0, 10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    std::copy(lengths_dates.begin(), lengths_dates.end(), expected.begin() + 83);
    EXPECT_EQ(Bytes(rsrc.begin(), rsrc.begin() + 128), expected);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 128), expected);  // both fork lengths in both
}

// A switch acts on the commands after it, not on the whole run. The fork of "notes" is one byte,
// so the sizes are 1 without a header, 128 + 1 with it, and 1 again.
TEST(ExtractTest, HeaderSwitchesChangeTheOutputSize) {
    Extraction x;
    extract(x, three_entries(), {"/-", "E", "ARCH", "notes;/+", "E", "notes;/-", "E", "notes"}, "a\nb\nc\n");
    EXPECT_EQ(x.dir.read("a").size(), 1u);
    EXPECT_EQ(x.dir.read("b").size(), 129u);
    EXPECT_EQ(x.dir.read("c").size(), 1u);
}

// No entry follows the archive's header, so reading the first one fails. The command goes on to
// report an empty name as not found, although no operand was typed.
TEST(ExtractTest, EmptyArchiveReportsAndFindsNothing) {
    ArchiveInputSpec layout;
    layout.file_count = 0;
    Extraction x;
    extract(x, layout, {"E", "ARCH"}, "");
    EXPECT_EQ(x.body, USING + "Error reading file: C:\\ARCH.SIT\r\nShort read reading subfile header\r\n" +
                          not_found(""));
}

// The count limits the step to a next entry, not the first: with 0, both forks of "ReadMe" are
// still offered, and "My File" is not.
TEST(ExtractTest, CountZeroStillExtractsTheFirstEntry) {
    ArchiveInputSpec layout = three_entries();
    layout.file_count = 0;
    Extraction x;
    extract(x, layout, {"/-", "E", "ARCH"}, "r\nd\n");
    EXPECT_EQ(x.body, "MacBinary header on output off.\r\n" + USING + rsrc_prompt("ReadMe") + WRITTEN +
                          data_prompt("ReadMe") + WRITTEN);
}

// The same entry is asked for five times because a refusal ends only its own operand; a plain E
// would stop at the first. "arch.sit" and "./ARCH.SIT" are two spellings of the archive being
// read, and both are refused.
TEST(ExtractTest, RefusedOutputFiles) {
    Extraction x;
    x.dir.write("LOCKED", "keep");
    chmod(x.dir.file("LOCKED").c_str(), 0444);
    extract(x, three_entries(), {"/-", "E", "ARCH", "notes,notes,notes,notes,notes"},
            "locked\nnodir\\f\narch.sit\n./ARCH.SIT\n   \n");
    EXPECT_EQ(x.body, "MacBinary header on output off.\r\n" + USING + data_prompt("NOTES") +
                          write_error("C:\\locked", "Access denied") + data_prompt("NOTES") +
                          write_error("C:\\nodir\\f", "Path not found") + data_prompt("NOTES") +
                          write_error("C:\\arch.sit", "Access denied") + data_prompt("NOTES") +
                          write_error("C:\\./ARCH.SIT", "Access denied") + data_prompt("NOTES") +
                          write_error("C:\\", "Access denied"));  // blanks only name the directory itself
    EXPECT_EQ(x.dir.read("LOCKED"), "keep");
    // Rebuilding the archive from the same layout gives the bytes to compare with, so
    // build_archive must return the same result on each call.
    EXPECT_EQ(read_bytes(x.dir.file("ARCH.SIT")), build_archive(three_entries()));
}

#ifndef _WIN32  // POSIX links and RLIMIT_FSIZE (Windows' links: windows_test)
// Neither typed name resembles the archive's, so a comparison of names would not find them out;
// the file behind each has to be recognized.
TEST(ExtractTest, ArchiveReachedThroughALinkIsNotOverwritten) {
    Extraction x;
    x.dir.write("ARCH.SIT", build_archive(three_entries()));
    // The links need the archive in place, so it is written first and the run is started directly.
    // The asserts stop the test if a link cannot be made, as the typed name would then create an
    // ordinary new file.
    ASSERT_EQ(symlink("ARCH.SIT", x.dir.file("soft").c_str()), 0);
    ASSERT_EQ(link(x.dir.file("ARCH.SIT").c_str(), x.dir.file("hard").c_str()), 0);
    x.run = run_in(x.dir, {"/-", "E", "ARCH", "notes,notes"}, "soft\nhard\n");
    EXPECT_EQ(screen_body(x.run), "MacBinary header on output off.\r\n" + USING + data_prompt("NOTES") +
                                      write_error("C:\\soft", "Access denied") + data_prompt("NOTES") +
                                      write_error("C:\\hard", "Access denied"));
    EXPECT_EQ(read_bytes(x.dir.file("ARCH.SIT")), build_archive(three_entries()));
}

TEST(ExtractTest, FileSizeLimitIsAShortWrite) {
    TempDir dir;
    dir.write("ARCH.SIT", build_archive(three_entries()));
    RunOptions options;
    options.args = {"E", "ARCH", "my file"};
    options.input = "r\nd\n";
    // The header fits below the limit; the first chunk is cut at it.
    options.file_size_limit = 600;
    const RunResult r = run_program(BINARY, dir.path(), options);
    EXPECT_EQ(screen_body(r), USING + rsrc_prompt("MY FILE") + write_error("C:\\r", "Short write.  Disc full?"));
    EXPECT_EQ(read_bytes(dir.file("r")).size(), 600u);
}
#endif

// A closed input is not treated like one that has ended: the prompt is repeated with the retry
// text, and after the third try the fork is skipped without a file being made.
TEST(ExtractTest, ClosedStandardInputSkipsAfterThreeTries) {
    TempDir dir;
    dir.write("ARCH.SIT", build_archive(three_entries()));
    RunOptions options;
    options.args = {"E", "ARCH", "notes"};
    options.close_input = true;
    const RunResult r = run_program(BINARY, dir.path(), options);
    const std::string once = data_prompt("NOTES") + RETRY;
    EXPECT_EQ(screen_body(r), USING + once + once + once);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"ARCH.SIT"});
}

}  // namespace
}  // namespace quillow::test
