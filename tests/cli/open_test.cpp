// Opening the archive: as named, with ".SIT" added, not found, not in the
// archive format, other drives, directories and case.
#include "cli_common.h"

#include <sys/stat.h>

#include "support/host_shell.h"

namespace quillow::test {
namespace {

Bytes one_entry_archive() {
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "A";
    layout.entries = {e};
    return build_archive(layout);
}

const std::string NOT_FORMAT = "\r\n... File is not stuffit format\r\n\r\n";

std::string open_error(const std::string& path, const std::string& text) {
    return "Error opening file: " + path + "\r\n" + text + "\r\n";
}

TEST(OpenTest, NamesPathsAndReports) {
    TempDir dir;
    dir.write("ARCH.SIT", one_entry_archive());
    dir.write("Mixed.Sit", one_entry_archive());
    dir.write("PLAIN", one_entry_archive());
    std::filesystem::create_directory(dir.file("OLD.DIR"));
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/inner.sit", one_entry_archive());
    std::filesystem::create_directory(dir.file("FOLDER.SIT"));

    ArchiveInputSpec bare_spec;
    bare_spec.entries = {EntryInput{}};
    bare_spec.macbinary = false;
    dir.write("BARE.SIT", build_archive(bare_spec));
    ArchiveInputSpec other_type = bare_spec;
    other_type.macbinary = true;
    other_type.mb_type = "SITD";
    dir.write("SITD.SIT", build_archive(other_type));
    ArchiveInputSpec bad_second = other_type;
    bad_second.mb_type = "SIT!";
    bad_second.signature2 = "rLaX";
    dir.write("RLAU.SIT", build_archive(bad_second));
    const Bytes whole = one_entry_archive();
    dir.write("SHORT.SIT", Bytes(whole.begin(), whole.begin() + 149));
    dir.write("EMPTY.SIT", "");

    const struct {
        std::string name;
        std::string screen;
    } cases[] = {
        {"arch", using_line("C:\\ARCH.SIT")},
        {"ARCH.SIT", using_line("C:\\ARCH.SIT ")},
        {"mixed", using_line("C:\\MIXED.SIT")},
        {"plain", using_line("C:\\PLAIN ")},
        {"c:plain", using_line("C:PLAIN ")},
#ifndef _WIN32  // the root of C: is the start directory on POSIX only
        {"C:\\PLAIN", using_line("C:\\PLAIN ")},
        {"\\OLD.DIR\\ARCH", open_error("C:\\OLD.DIR\\ARCH.SIT", "File not found")},
#endif
        {"sub\\inner", using_line("C:\\SUB\\INNER.SIT")},
        {"sub/inner.sit", using_line("C:\\SUB/INNER.SIT ")},
        {"nothing", open_error("C:\\NOTHING.SIT", "File not found")},
        {"ARCH.DAT", open_error("C:\\ARCH.DAT ", "File not found")},
        {"NODIR\\ARCH", open_error("C:\\NODIR\\ARCH ", "Path not found")},  // ".SIT" only after code 2
        {"A:ARCH", open_error("A:ARCH ", "Invalid drive was specified")},
        {"d:\\x\\arch", open_error("D:\\X\\ARCH ", "Invalid drive was specified")},
        {"FOLDER.SIT", open_error("C:\\FOLDER.SIT ", "Access denied")},
        {"BARE", "Error opening file: C:\\BARE.SIT" + NOT_FORMAT},
        {"SITD", "Error opening file: C:\\SITD.SIT" + NOT_FORMAT},
        {"RLAU", "Error opening file: C:\\RLAU.SIT" + NOT_FORMAT},
        {"SHORT", "Error opening file: C:\\SHORT.SIT" + NOT_FORMAT},
        {"EMPTY", "Error opening file: C:\\EMPTY.SIT" + NOT_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_in(dir, {"L", c.name, ";V"});
        const std::string body = screen_body(r);
        EXPECT_EQ(body, c.screen);
        // Only an archive that opened is listed, and then twice.
        EXPECT_EQ(r.output.empty(), c.screen.rfind("Using", 0) != 0);
    }
}

#ifndef _WIN32  // on Windows the start directory's own path takes part of the 80 bytes
TEST(OpenTest, PathTooLongForTheExtensionIsReportedAsItStands) {
    TempDir dir;
    const std::string name(76, 'N');  // "C:\" + 76 leaves no room for ".SIT"
    const RunResult r = run_in(dir, {"L", name});
    EXPECT_EQ(screen_body(r), open_error("C:\\" + name + " ", "File not found"));
}
#endif

// A FIFO anyone could plant under the archive's name: with no writer it
// opens at once and reads as empty, so it is no archive, and nothing waits.
TEST(OpenTest, FifoWithoutWriterIsNoArchiveAndNothingWaits) {
    if (const std::string missing = host_shell_missing(); !missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    const HostSideCleanup cleanup(dir.path());
    ASSERT_EQ(host_shell(dir.path(), "mkfifo F.SIT").status, 0);
    RunOptions options;
    options.args = {"V", "F"};
    options.timeout_seconds = 60;
    const RunResult r = run_program(BINARY, dir.path(), options);
    EXPECT_EQ(screen_body(r), "Error opening file: C:\\F.SIT" + NOT_FORMAT);
}

TEST(OpenTest, ArchiveHeaderFileCountIsBigEndian) {
    // 01 02 is 258 entries: with two present the walk reads a third header.
    TempDir dir;
    ArchiveInputSpec layout;
    layout.entries = {EntryInput{}, EntryInput{}};
    layout.file_count = 0x0102;
    dir.write("ARCH.SIT", build_archive(layout));
    const RunResult r = run_in(dir, {"L", "ARCH"});
    EXPECT_EQ(screen_body(r), using_line("C:\\ARCH.SIT") +
                                  "Error reading file: C:\\ARCH.SIT\r\nShort read reading subfile header\r\n");
    EXPECT_EQ(r.output, HEADING + brief_line("File", "TEXT", "ttxt", '0', '0') +
                            brief_line("File", "TEXT", "ttxt", '0', '0'));
}

}  // namespace
}  // namespace quillow::test
