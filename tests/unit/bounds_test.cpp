// Where an archive can only be damaged, the program still stays within its
// fields and ends: names longer than their field, prefix links that loop,
// a code tree without end, lengths that point past the end of the archive
// or wrap around it, and file counts at the ends of their range. Whole runs
// in memory, with their exact screens.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/program_entry.h"
#include "frontend/program_state.h"
#include "support/archive_builder.h"
#include "support/lzw_code_writer.h"
#include "support/memory_platform.h"
#include "support/screen_text.h"

namespace quillow::test {
namespace {

const std::string USING = "Using stuffit file: C:\\ARCH.SIT\r\n";
const std::string SHORT_READ = "Error reading file: C:\\ARCH.SIT\r\nShort read reading subfile header\r\n";
const std::string HEADING =
    "\r\nName" + std::string(60, ' ') + "Type Crea Cmpr\r\n" + std::string(63, '-') + " ---- ---- ----\r\n";

std::string face_error(const std::string& file, const std::string& text) {
    return "Error writing face file: C:\\" + file + "\r\n" + text + "\r\n";
}
std::string brief_line(const std::string& name, char rsrc_method, char data_method) {
    std::string line = name;
    line.resize(63, ' ');
    return line + " TEXT ttxt " + rsrc_method + "-" + data_method + "  \r\n";
}

struct WholeRun {
    std::string body;  // the screen between banner and closing notice
    std::string output;
    MemoryPlatform os;
};

std::unique_ptr<WholeRun> run(const Bytes& archive, const std::string& tail, const std::vector<std::string>& typed = {}) {
    auto r = std::make_unique<WholeRun>();
    r->os.add_file("ARCH.SIT", archive);
    r->os.set_command_tail(tail);
    for (const std::string& line : typed) r->os.add_input_line(line);
    auto state = std::make_unique<ProgramState>();
    EXPECT_EQ(program_entry(r->os, *state), 0);
    const std::string& s = r->os.screen;
    EXPECT_EQ(s.substr(0, BANNER.size()), BANNER);
    EXPECT_GE(s.size(), BANNER.size() + CLOSING.size());
    EXPECT_EQ(s.substr(s.size() - CLOSING.size()), CLOSING) << "the run must reach its closing notice";
    EXPECT_EQ(r->os.open_handles(), 0u);
    r->body = s.substr(BANNER.size(), s.size() - BANNER.size() - CLOSING.size());
    r->output = r->os.output;
    return r;
}

Bytes archive_of(const std::vector<EntryInput>& entries, std::optional<std::uint16_t> count = {}) {
    ArchiveInputSpec layout;
    layout.entries = entries;
    layout.file_count = count;
    return build_archive(layout);
}

EntryInput stored_entry(const std::string& name, const std::string& rsrc, const std::string& data) {
    EntryInput e;
    e.name = name;
    e.rsrc.content = to_bytes(rsrc);
    e.data.content = to_bytes(data);
    return e;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(BoundsTest, NameLengthAboveTheFieldIsCutAtItsSixtyThreeBytes) {
    // 63 name bytes, then the file type "TEXT": nothing of it may join the name.
    const std::string field = "A long name that fills all sixty-three bytes of its name field!";
    ASSERT_EQ(field.size(), 63u);
    std::string upper = field;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const int length : {64, 100, 255}) {
        SCOPED_TRACE(length);
        EntryInput e = stored_entry(field, "", "data");
        e.name_length = static_cast<std::uint8_t>(length);
        const Bytes archive = archive_of({e, stored_entry("Next", "", "n")});

        // The listing line keeps its columns.
        std::unique_ptr<WholeRun> r = run(archive, "L ARCH");
        EXPECT_EQ(r->body, USING);
        EXPECT_EQ(r->output, HEADING + brief_line(field, '0', '0') + brief_line("Next", '0', '0'));

        // Found by its 63 bytes, announced with them, and the output header
        // carries the length byte as stored with the 63 bytes of the field.
        r = run(archive, "E ARCH " + field + ";/- E " + field + "X", {"out"});
        EXPECT_EQ(r->body, USING + data_prompt(upper) + WRITTEN + "MacBinary header on output off.\r\n" +
                               "\r\nSubfile name: " + upper + "X\r\nID not in library - command skipped\r\n");
        const Bytes out = r->os.file("OUT");
        ASSERT_EQ(out.size(), 128u + 4u);
        EXPECT_EQ(out[1], length);
        EXPECT_EQ(std::string(out.begin() + 2, out.begin() + 65), upper);
        EXPECT_EQ(std::string(out.begin() + 65, out.begin() + 73), "TEXTttxt");

        // Taken without an operand: announced as stored.
        r = run(archive, "E ARCH", {"", "", ""});
        EXPECT_EQ(r->body, USING + data_prompt(field) + data_prompt("Next"));
    }
}

TEST(BoundsTest, LzwPrefixLinksThatLoopEndTheForkWithFFFA) {
    // 102 is a KwKwK case that becomes old_code, so the entry made for it
    // after the next code has itself as prefix; reading 102 again loops.
    EntryInput loop;
    loop.name = "Loop";
    loop.data.method = 2;
    loop.data.stored = pack_lzw_codes({0x41, 0x102, 0x41, 0x102});
    loop.data.length = 100;
    const Bytes archive = archive_of({loop, stored_entry("After", "", "a")});
    std::unique_ptr<WholeRun> r = run(archive, "E ARCH;E AFTER;/X E", {"loop", "after", "traced"});
    EXPECT_EQ(r->body, USING + data_prompt("Loop") + face_error("loop", "Error FFFA returned") +
                           data_prompt("AFTER") + WRITTEN + data_prompt("Loop") +
                           face_error("traced", "Error FFFA returned"));
    EXPECT_EQ(r->os.file("LOOP").size(), 128u);  // the header; the chunk that failed is not written
    // With the trace on, the walk that loops shows its 16128 pushes and stops.
    std::size_t pushes = 0;
    for (std::size_t at = r->output.find(" pushed\r\n"); at != std::string::npos;
         at = r->output.find(" pushed\r\n", at + 1))
        ++pushes;
    EXPECT_GE(pushes, 16128u);
    EXPECT_LT(pushes, 16128u + 10u);
}

TEST(BoundsTest, HuffmanTreeNeedingA513thNodeEndsTheForkWithFFFF) {
    EntryInput tree;
    tree.name = "Tree";
    tree.rsrc.method = 3;
    tree.rsrc.stored = Bytes(80, 0x00);  // inner nodes without end
    tree.rsrc.length = 10;
    tree.data.content = to_bytes("never offered");
    const Bytes archive = archive_of({tree});
    std::unique_ptr<WholeRun> r = run(archive, "E ARCH;L", {"tree", "data"});
    // The failed fork ends the command; the next command still runs.
    EXPECT_EQ(r->body, USING + rsrc_prompt("Tree") + face_error("tree", "Error FFFF returned"));
    EXPECT_EQ(r->os.file("TREE").size(), 128u);
    EXPECT_EQ(r->output, HEADING + brief_line("Tree", '3', '0'));
}

TEST(BoundsTest, LengthsPastTheEndOfTheArchive) {
    // The data fork's stored length points 2 GB past the end: the fork is
    // read as far as its expanded length asks, the seek behind it goes past
    // the end, and the next header read finds nothing there.
    EntryInput far = stored_entry("Far", "", "hello");
    far.data.packed_length = 0x7FFFFFF0u;
    const Bytes archive = archive_of({far, stored_entry("Lost", "", "x")});
    std::unique_ptr<WholeRun> r = run(archive, "E ARCH;L", {"far"});
    EXPECT_EQ(r->body, USING + data_prompt("Far") + WRITTEN + SHORT_READ + SHORT_READ);
    EXPECT_EQ(text(r->os.file("FAR")).substr(128), "hello");
    EXPECT_EQ(r->output, HEADING + brief_line("Far", '0', '0'));

    // The resource fork's stored length reaches 4 GB less 5 bytes: the seek
    // past it (/D) lands beyond the end, where the data fork reads nothing;
    // the listing's skip over both forks reaches the all-ones position,
    // which DOS is asked for as the end of the archive.
    EntryInput end = stored_entry("End", "", "data");
    end.rsrc.packed_length = 0xFFFFFFFFu - 262 - 4;
    const Bytes to_end = archive_of({end, stored_entry("Lost", "", "x")});
    r = run(to_end, "/D E ARCH;L", {"end"});
    EXPECT_EQ(r->body, "Only the data fork is to be extracted.\r\n" + USING + data_prompt("End") +
                           face_error("end", "Error FFFF returned") + SHORT_READ);
    EXPECT_EQ(r->output, HEADING + brief_line("End", '0', '0'));
}

TEST(BoundsTest, FileCountsAtTheEndsOfTheirRange) {
    // The stored lengths of the one entry wrap around to the first header:
    // 262 + FFFFFF00 + 90 is 150 modulo 2^32. The count alone ends the walk.
    EntryInput wrap;
    wrap.name = "Wrap";
    wrap.rsrc.packed_length = 0xFFFFFF00u;
    wrap.data.packed_length = 0x90u;
    const struct {
        std::uint16_t count;
        int walked;  // entries each walk handles
    } rows[] = {{0, 1}, {1, 1}, {32767, 32767}, {32768, 1}, {65535, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        std::unique_ptr<WholeRun> r = run(archive_of({wrap}, row.count), "L ARCH;E");
        EXPECT_EQ(r->output.size(), HEADING.size() + 81u * static_cast<std::size_t>(row.walked));
        std::string expected = USING;
        // No names typed: every fork with stored data is announced and passed over.
        const std::string entry = rsrc_prompt("Wrap") + data_prompt("Wrap");
        expected.reserve(expected.size() + entry.size() * static_cast<std::size_t>(row.walked));
        for (int i = 0; i < row.walked; ++i) expected += entry;
        EXPECT_TRUE(r->body == expected) << "screen of " << r->body.size() << " bytes, expected " << expected.size();
    }
}

}  // namespace
}  // namespace quillow::test
