// The runtime services on their own: path completion, the error texts and
// the screen output.
#include <gtest/gtest.h>

#include <string>

#include "support/fault_platform.h"
#include "runtime/console.h"
#include "runtime/dos_file.h"
#include "runtime/path.h"
#include "runtime/program_codes.h"
#include "support/memory_platform.h"

namespace quillow {
namespace {

using test::MemoryPlatform;

// The completed path, up to and including its NUL and one byte after it.
std::string complete(Platform& os, const std::string& name) {
    // The source is a blank-padded field of 81 bytes. The copy below has no bound of its own, so a
    // name may be at most 81 bytes long.
    std::uint8_t source[81];
    std::fill(std::begin(source), std::end(source), ' ');
    std::copy(name.begin(), name.end(), source);
    std::uint8_t destination[81];
    // The filler makes bytes that completion left alone visible. The returned string stops before
    // the first NUL; without a NUL all 81 bytes come back, filler included, and the comparison
    // fails.
    std::fill(std::begin(destination), std::end(destination), '#');
    complete_path(os, source, 81, destination);
    std::string s(reinterpret_cast<char*>(destination), 81);
    return s.substr(0, s.find('\0'));
}

// A name ended by padding keeps one blank after it. A leading backslash drops the current
// directory, and a drive letter keeps both the default drive and the directory out. In the longest
// case the prefix takes 8 bytes and 72 letters follow, which leaves the last of the 81 bytes for
// the NUL.
TEST(PathCompletionTest, ExamplesWithADirectory) {
    MemoryPlatform os;
    os.directory = "WORK";
    const struct {
        std::string name, path;
    } cases[] = {
        {"ARCH", "C:\\WORK\\ARCH "},
        {"SUB\\ARCH", "C:\\WORK\\SUB\\ARCH "},
        {"..\\ARCH", "C:\\WORK\\..\\ARCH "},
        {"\\ARCH", "C:\\ARCH "},
        {"A:ARCH", "A:ARCH "},
        {"A:\\X\\ARCH", "A:\\X\\ARCH "},
        {"   ARCH", "C:\\WORK\\ARCH "},
        {"AR\x82" "CH", "C:\\WORK\\AR\x82"},  // a byte of 80h or above ends the name
        {"", "C:\\WORK\\"},                   // blanks only: the current directory itself
        {std::string(81, 'N'), "C:\\WORK\\" + std::string(72, 'N')},  // 80 bytes before the NUL
    };
    for (const auto& c : cases) EXPECT_EQ(complete(os, c.name), c.path) << c.name;
}

TEST(PathCompletionTest, RootAndMissingDirectory) {
    MemoryPlatform os;
    EXPECT_EQ(complete(os, "ARCH"), "C:\\ARCH ");
    // Taken as an ordinary directory name, the backslash would give extra separators in the path.
    os.directory.assign(1, '\\');  // a lone backslash counts as the root
    EXPECT_EQ(complete(os, "ARCH"), "C:\\ARCH ");
    os.directory = "WORK";
    // The wrapped platform still has WORK as its directory, but asking for it fails, and
    // completion falls back to the root instead of passing an error on.
    FaultPlatform failing(os);
    failing.fail_call(CallKind::current_directory, 1, 15, true);
    EXPECT_EQ(complete(failing, "ARCH"), "C:\\ARCH ");

    // A NUL-terminated name gives the path followed by two NULs.
    std::uint8_t typed[81] = {'O', 'U', 'T', 0};
    std::uint8_t destination[81];
    std::fill(std::begin(destination), std::end(destination), '#');
    complete_path(os, typed, 81, destination);
    // The path is 11 bytes, the two NULs make 13, and the untouched filler at the 14th shows that
    // nothing is written beyond them. The explicit length keeps the NULs in the expected string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(destination), 14), std::string("C:\\WORK\\OUT\0\0#", 14));
}

// Codes 1 to 18 have texts of their own; others are shown as four hex digits of their low 16 bits,
// so 19 gives 0013 and -1 gives FFFF. Several program codes share one number, so the text alone
// does not tell them apart.
TEST(ErrorTextTest, EveryCodeHasItsText) {
    const struct {
        ResultCode code;
        const char* text;
    } cases[] = {
        {1, "Invalid function number (from INT 21H)"},
        {2, "File not found"},
        {3, "Path not found"},
        {4, "Too many open files (no handles left)"},
        {5, "Access denied"},
        {6, "Invalid Handle"},
        {7, "Memory control blocks destroyed"},
        {8, "Insufficient memory"},
        {9, "Invalid Memory block address"},
        {10, "Invalid environment"},
        {11, "Invalid format"},
        {12, "Invalid access code"},
        {13, "Invalid data"},
        {14, "Short write.  Disc full?"},
        {15, "Invalid drive was specified"},
        {16, "Attempted to remove current directory"},
        {17, "Not same device"},
        {18, "No more files"},
        {0, "Error 0000 returned"},
        {19, "Error 0013 returned"},
        {31, "Error 001F returned"},
        {-1, "Error FFFF returned"},
        {-2, "Error FFFE returned"},
        {-5, "Error FFFB returned"},
        // The program's own codes, each shown as the number its report gives it.
        {CODE_REPORTED, "Error 0000 returned"},
        {CODE_SKIPPED, "Error FFFF returned"},
        {CODE_SHORT_HEADER, "Error FFFF returned"},
        {CODE_STORED_FORK_SHORT, "Error FFFF returned"},
        {CODE_TREE_TOO_BIG, "Error FFFF returned"},
        {CODE_BAD_METHOD, "Error FFFE returned"},
        {CODE_LZW_NO_GROUP, "Error FFFB returned"},
        {CODE_LZW_LOOP, "Error FFFA returned"},
    };
    for (const auto& c : cases) {
        // The screen text accumulates, so each code needs a new platform.
        MemoryPlatform os;
        report_error(os, c.code);
        EXPECT_EQ(os.screen, c.text) << c.code;
    }
}

TEST(ConsoleTest, MessagesTextsAndColour) {
    MemoryPlatform os;
    // A message ends at its first '$', so this one is empty. A text goes by its length instead,
    // and a zero or negative length prints nothing.
    print_message(os, "$never");
    print_text(os, reinterpret_cast<const std::uint8_t*>("xyz"), 0);
    print_text(os, reinterpret_cast<const std::uint8_t*>("xyz"), -4);
    EXPECT_EQ(os.screen, "");
    const std::uint8_t odd[] = {'A', 0, '$'};
    print_text(os, odd, 3);
    print_message(os, "line\r\nend$ not this");
    // The text's NUL and '$' come out as ordinary bytes. The length of 12 is those 3 bytes and the
    // 9 of the message before its '$'.
    EXPECT_EQ(os.screen, std::string("A\0$line\r\nend", 12));

    // Colour 0 in text mode 3, 7 in graphics mode 12h.
    FaultPlatform logged(os);
    print_message(logged, "t$");
    // Changing the mode between two messages shows that the colour is chosen anew for each
    // message, not kept from the first.
    logged.answer_video_mode(0x12);
    print_message(logged, "g$");
    ASSERT_EQ(logged.log_size(), 2u);
    EXPECT_EQ(logged.log_entry(0).value, 0u);
    EXPECT_EQ(logged.log_entry(1).value, 7u);
}

TEST(FileServicesTest, ShortWriteIsCode14AndTheLastPositionMeansTheEnd) {
    MemoryPlatform os;
    os.add_file("F", test::Bytes(100, 'f'));
    const Result<Handle> h = dos_open_read(os, reinterpret_cast<const std::uint8_t*>("C:\\F"));
    ASSERT_TRUE(h.ok);
    // This position is a special value, not an offset of -1 from the end, which would give 99.
    EXPECT_EQ(dos_seek(os, h.value, 0xFFFFFFFFu).value, 100u);
    // Seeking past the end is allowed; the read that follows succeeds with 0 bytes.
    EXPECT_EQ(dos_seek(os, h.value, 5000).value, 5000u);
    std::uint8_t buffer[10];
    const Result<std::uint16_t> read = dos_read(os, h.value, buffer, 10);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.value, 0);

    const Result<Handle> out = dos_create(os, reinterpret_cast<const std::uint8_t*>("C:\\OUT"), 0);
    ASSERT_TRUE(out.ok);
    // The room is limited only after the file has been created. The platform then takes 100 of the
    // 512 bytes and reports success, and dos_write has to turn that short count into a failure.
    os.disk_room = 100;
    const std::uint8_t block[512] = {};
    const Status written = dos_write(os, out.value, block, 512);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.code, 14);
}

}  // namespace
}  // namespace quillow
