// The in-memory platform behaves as DOS does where tests rely on it.
#include <gtest/gtest.h>

#include "support/memory_platform.h"

namespace quillow::test {
namespace {

// Each test sets up its own MemoryPlatform with files, typed lines, read faults or a disk limit,
// then drives it through the handle calls and compares the value or the DOS error code that comes
// back. A handle from opening or creating a file carries the position that later reads, writes and
// seeks share.
const std::uint8_t* path(const char* text) { return reinterpret_cast<const std::uint8_t*>(text); }

TEST(MemoryPlatform, NamesMatchIgnoringCaseDriveAndTrailingBlanks) {
    MemoryPlatform os;
    os.add_file("Archive.SIT", {1, 2, 3});
    for (const char* name : {"ARCHIVE.SIT", "c:\\archive.sit", "C:\\Archive.Sit   ", "archive.sit "}) {
        const Result<Handle> h = os.open_read(path(name));
        EXPECT_TRUE(h.ok) << name;
        EXPECT_TRUE(os.close(h.value).ok);
    }
    // The three codes stay distinct: 2 for a name not found, 15 for a drive that is not there, 6
    // for a handle that was never opened.
    EXPECT_EQ(os.open_read(path("C:\\OTHER")).code, 2);
    EXPECT_EQ(os.open_read(path("A:\\ARCHIVE.SIT")).code, 15);
    EXPECT_EQ(os.close(42).code, 6);
}

TEST(MemoryPlatform, SeekPastTheEndThenReadGivesNoBytes) {
    MemoryPlatform os;
    os.add_file("F", {1, 2, 3});
    const Handle h = os.open_read(path("F")).value;
    std::uint8_t buffer[8];
    EXPECT_EQ(os.read(h, buffer, 8).value, 3);
    EXPECT_EQ(os.read(h, buffer, 8).value, 0);
    EXPECT_EQ(os.seek(h, SeekOrigin::start, 100).value, 100u);
    EXPECT_EQ(os.read(h, buffer, 8).value, 0);
    EXPECT_EQ(os.seek(h, SeekOrigin::end, 0xFFFFFFFFu).value, 2u);  // signed offset -1
    // Reads that deliver nothing count as well, while seeks do not.
    EXPECT_EQ(os.file_reads, 3);
}

TEST(MemoryPlatform, InjectedReadFaultsAndLimits) {
    MemoryPlatform os;
    os.add_file("F", Bytes(10, 7));
    // Faults are keyed by the read's number, from 1. The failed second read must not move the
    // position: 4 bytes came first, so the third read gets the remaining 6.
    os.limit_file_read(1, 4);
    os.fail_file_read(2, 5);
    const Handle h = os.open_read(path("F")).value;
    std::uint8_t buffer[10];
    EXPECT_EQ(os.read(h, buffer, 10).value, 4);
    EXPECT_EQ(os.read(h, buffer, 10).code, 5);
    EXPECT_EQ(os.read(h, buffer, 10).value, 6);
}

TEST(MemoryPlatform, StandardStreamsAndAFullDisk) {
    MemoryPlatform os;
    os.add_input_line("OUT.BIN");
    std::uint8_t line[81];
    EXPECT_EQ(os.read(STDIN_HANDLE, line, 81).value, 9);  // the name and CR LF
    EXPECT_EQ(std::string(line, line + 9), "OUT.BIN\r\n");
    EXPECT_EQ(os.read(STDIN_HANDLE, line, 81).value, 0);
    EXPECT_EQ(os.write(STDOUT_HANDLE, path("ab"), 2).value, 2);
    EXPECT_EQ(os.output, "ab");
    os.disk_room = 100;
    const Handle h = os.create(path("C:\\OUT.BIN "), 0).value;
    const Bytes big(512, 1);
    // A full disk is no error at this level: the write succeeds with the smaller count.
    EXPECT_EQ(os.write(h, big.data(), 512).value, 100);
    EXPECT_EQ(os.file("out.bin").size(), 100u);
    EXPECT_EQ(os.remove(path("OUT.BIN")).code, 5);  // still open
}

}  // namespace
}  // namespace quillow::test
