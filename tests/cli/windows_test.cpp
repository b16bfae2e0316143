// What Quillow does on Windows alone, as a user runs quillow.exe there:
// Windows' own drives and their current directories, paths shown as Windows
// has them, its case-insensitive names, the read-only attribute, the
// archive kept by its share mode, and a listing to a pipe that closes.
#include "cli_common.h"

#include <algorithm>
#include <windows.h>

#include "support/windows_paths.h"

namespace quillow::test {
namespace {

const std::string EXAMPLES = [] {
    std::string path = QUILLOW_SOURCE_DIR "/examples";
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}();

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

char absent_drive() {
    const DWORD drives = GetLogicalDrives();
    for (int d = 25; d >= 0; --d)
        if (((drives >> d) & 1) == 0) return static_cast<char>('A' + d);
    return 0;
}

Bytes one_file(const std::string& name, const std::string& data) {
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = name;
    e.data.content = Bytes(data.begin(), data.end());
    layout.entries = {e};
    return build_archive(layout);
}

std::string data_prompt(const std::string& name) { return "Extracting data fork of: " + name + "\r\n" + PROMPT; }
std::string face_error(const std::string& path, const std::string& text) {
    return "Error writing face file: " + path + "\r\n" + text + "\r\n";
}

RunResult run_raw(const TempDir& dir, std::vector<std::string> args, const std::string& input = "",
                  std::vector<std::string> environment = {}) {
    RunOptions options;
    options.args = std::move(args);
    options.input = input;
    options.environment = std::move(environment);
    options.raw_paths = true;
    return run_program(BINARY, dir.path(), options);
}

TEST(WindowsTest, PathsAreWindowsOwn) {
    TempDir dir;
    dir.write("ARCH.SIT", one_file("notes", "n"));
    const std::string start = shown_directory(dir.path());  // "C:\USERS\...\QUILLOW-TEST-..."
    const std::string absent = std::string(1, absent_drive());
    ASSERT_NE(absent, std::string(1, '\0'));
    const struct {
        std::vector<std::string> args;
        std::string screen;
    } rows[] = {
        // The start directory is the current directory of the current drive.
        {{"L", "arch"}, using_line(upper(start) + "\\ARCH.SIT")},
        {{"L", start + "\\Arch"}, using_line(upper(start) + "\\ARCH.SIT")},
        {{"L", start.substr(2) + "\\ARCH"}, using_line(upper(start) + "\\ARCH.SIT")},  // the drive's root
        {{"L", start.substr(0, 2) + "ARCH"}, using_line(upper(start.substr(0, 2)) + "ARCH.SIT")},
        // Another drive, present: the sources' drive under Wine (Z:).
        {{"L", EXAMPLES + "\\sample"}, using_line(upper(EXAMPLES) + "\\SAMPLE.SIT")},
        // A drive Windows lacks.
        {{"L", absent + ":\\ARCH"}, "Error opening file: " + absent + ":\\ARCH \r\nInvalid drive was specified\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        EXPECT_EQ(screen_body(run_raw(dir, row.args)), row.screen);
    }
    // An output name on a drive Windows lacks.
    const RunResult r = run_raw(dir, {"/-", "E", "ARCH"}, absent + ":OUT\n");
    EXPECT_EQ(screen_body(r), "MacBinary header on output off.\r\n" + using_line(upper(start) + "\\ARCH.SIT") +
                                  data_prompt("notes") + face_error(absent + ":OUT", "Invalid drive was specified"));
}

TEST(WindowsTest, AnotherDrivesCurrentDirectory) {
    TempDir dir;
    const std::string drive = EXAMPLES.substr(0, 2);
    if (upper(drive) == upper(shown_directory(dir.path()).substr(0, 2)))
        GTEST_SKIP() << "the sources are on the temporary folder's drive";
    // "=Z:" holds drive Z:'s current directory, as cmd.exe keeps it.
    const RunResult r = run_raw(dir, {"V", drive + "sample"}, "", {"=" + drive + "=" + EXAMPLES});
    EXPECT_EQ(screen_body(r), using_line(upper(drive) + "SAMPLE.SIT"));
    EXPECT_NE(r.output.find("Letter to Ann"), std::string::npos);
}

TEST(WindowsTest, ReplacedFilesKeepTheirNameAndShownPathsFillEightyBytes) {
    TempDir dir;
    dir.write("ARCH.SIT", one_file("notes", "new"));
    dir.write("Old.Txt", std::string(100, 'o'));
    RunResult r = run_in(dir, {"/-", "E", "ARCH"}, "OLD.TXT\n");
    EXPECT_EQ(screen_body(r), "MacBinary header on output off.\r\n" + using_line("C:\\ARCH.SIT") +
                                  data_prompt("notes") + "File written\r\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"ARCH.SIT", "Old.Txt"}));
    EXPECT_EQ(dir.read("Old.Txt"), "new");

    // The 80 bytes of a path hold the start directory too: a name of 79
    // characters is cut where the path reaches 80.
    const std::size_t room = 80 - (shown_directory(dir.path()).size() + 1);
    r = run_in(dir, {"/-", "E", "ARCH"}, std::string(79, 'n') + "\n");
    EXPECT_EQ(dir.read(std::string(room, 'n')), "new");
}

TEST(WindowsTest, ReadOnlyAndTheArchiveItselfAreRefused) {
    TempDir dir;
    dir.write("ARCH.SIT", one_file("notes", "n"));
    dir.write("LOCKED", "keep");
    ASSERT_TRUE(SetFileAttributesA(dir.file("LOCKED").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateHardLinkA(dir.file("hard").c_str(), dir.file("ARCH.SIT").c_str(), nullptr));
    const std::string start = shown_directory(dir.path());
    const std::vector<std::string> names = {"locked", "arch.sit", "HARD", start + "\\Arch.Sit"};
    std::string typed, expected;
    for (const std::string& name : names) {
        typed += name + "\n";
        expected += data_prompt("NOTES") + face_error(name.find(':') != std::string::npos ? name : start + "\\" + name,
                                                      "Access denied");
    }
    const RunResult r = run_raw(dir, {"/-", "E", "ARCH", "notes,notes,notes,notes"}, typed);
    EXPECT_EQ(screen_body(r),
              "MacBinary header on output off.\r\n" + using_line(upper(start) + "\\ARCH.SIT") + expected);
    EXPECT_EQ(dir.read("LOCKED"), "keep");
    EXPECT_EQ(read_bytes(dir.file("ARCH.SIT")), one_file("notes", "n"));
}

TEST(WindowsTest, ListingToAPipeThatClosesEndsNormally) {
    TempDir dir;
    dir.write("ARCH.SIT", one_file("notes", "n"));
    std::vector<std::string> args = {"L", "ARCH"};
    for (int i = 0; i < 2000; ++i) args.push_back("A");  // far more listing than a pipe holds
    RunOptions options;
    options.args = args;
    options.output_limit = 1;
    const RunResult r = run_program(BINARY, dir.path(), options);
    EXPECT_EQ(screen_body(r), using_line("C:\\ARCH.SIT"));
    EXPECT_FALSE(r.timed_out);
}

}  // namespace
}  // namespace quillow::test
