// An expanded length of 4 GB less one byte on a fork at the end of the
// archive, as only a damaged header holds it. A stored fork runs out of
// archive at once; the compressed methods would really write 4 GB, and under
// a file-size limit they stop with the report of a full disk, the output
// file exactly as long as the limit allows.
//
// And a fork that really holds 2,200,000,000 bytes, past what a 32-bit
// offset can say: written in full by every build, 32-bit ones included.
#include "cli_common.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include "support/lzw_code_writer.h"

namespace quillow::test {
namespace {

constexpr long LIMIT = 1 << 20;

// A KwKwK chain: each code one byte longer than the one before, so 1500
// codes (about 2 KB) stand for more than a megabyte of the byte 41.
Bytes lzw_growing_run() {
    std::vector<std::uint16_t> codes = {0x41};
    for (std::uint16_t c = 257; c < 257 + 1500; ++c) codes.push_back(c);
    return pack_lzw_codes(codes);
}

TEST(HugeLengthTest, FourGigabyteForkStopsAtTheEndOfTheArchiveOrTheDisk) {
    const struct {
        const char* what;
        std::uint8_t method;
        Bytes stored;
        std::string report;  // after the path
        long file_size;
        std::uint8_t fill;   // every expanded byte
    } rows[] = {
        {"stored: the archive ends", 0, to_bytes("0123456789"), "Error FFFF returned", 128, 0},
        // Past the end the escape byte repeats, and so does its count: runs
        // of 144 copies of the byte 0 a fork starts with.
        {"RLE90", 1, {0x90}, "Short write.  Disc full?", LIMIT, 0x00},
        {"LZW", 2, lzw_growing_run(), "Short write.  Disc full?", LIMIT, 0x41},
        // A tree of one leaf, 41: every byte decodes from no bits at all.
        {"Huffman", 3, {0xA0, 0x80}, "Short write.  Disc full?", LIMIT, 0x41},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ArchiveInputSpec layout;
        EntryInput e;
        e.name = "Huge";
        e.data.method = row.method;
        e.data.stored = row.stored;
        e.data.length = 0xFFFFFFFFu;
        layout.entries = {e};
        TempDir dir;
        dir.write("ARCH.SIT", build_archive(layout));
        RunOptions options;
        options.args = {"E", "ARCH"};
        options.input = "huge\n";
        options.file_size_limit = LIMIT;
        const RunResult r = run_program(BINARY, dir.path(), options);
        EXPECT_EQ(screen_body(r), using_line("C:\\ARCH.SIT") + data_prompt("Huge") +
                                      "Error writing face file: C:\\huge\r\n" + row.report + "\r\n");
        const Bytes out = read_bytes(dir.file("huge"));
        EXPECT_EQ(static_cast<long>(out.size()), row.file_size);
        if (row.method != 0) {
            EXPECT_EQ(out[128], row.fill);
            EXPECT_EQ(out.back(), row.fill);
        }
    }
}

// Why a file of the given size cannot be written into the folder here; empty when it can.
std::string no_room_for(const std::string& folder, std::uint64_t bytes) {
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) return "statvfs failed";
    if (static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < bytes + (bytes >> 3)) {
        return "needs " + std::to_string(bytes) + " bytes free in " + folder;
    }
#ifdef __linux__
    struct statfs kind {};
    if (::statfs(folder.c_str(), &kind) == 0 && kind.f_type == TMPFS_MAGIC) return folder + " is held in memory";
#endif
    return "";
}

TEST(HugeLengthTest, ForkOf2200000000BytesIsWrittenInFull) {
    constexpr std::uint32_t LENGTH = 2200000000u;
#ifdef QUILLOW_EMULATOR
    if (sizeof(long) == 8) {
        GTEST_SKIP() << "a 64-bit target under an emulator: its offsets are 64-bit by its ABI, and 2.2 GB "
                        "through the emulator take a minute";
    }
#endif
    TempDir dir;
    if (const std::string why = no_room_for(dir.path(), LENGTH); !why.empty()) GTEST_SKIP() << why;
    // A stored fork of zeros (CRC 0) at the archive's end, made sparse: the
    // archive takes no room, the output its 2.2 GB until the test ends.
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "Huge";
    e.data.stored = Bytes{};
    e.data.length = LENGTH;
    e.data.packed_length = LENGTH;
    e.data.crc = 0;
    layout.entries = {e};
    const Bytes headers = build_archive(layout);
    dir.write("ARCH.SIT", headers);
    ASSERT_EQ(::truncate(dir.file("ARCH.SIT").c_str(), static_cast<off_t>(headers.size() + LENGTH)), 0);

    RunOptions options;
    options.args = {"/D", "E", "ARCH"};
    options.input = "huge\n";
    options.timeout_seconds = 600;
    const RunResult r = run_program(BINARY, dir.path(), options);
    EXPECT_EQ(screen_body(r), "Only the data fork is to be extracted.\r\n" + using_line("C:\\ARCH.SIT") +
                                  data_prompt("Huge") + WRITTEN);
    struct stat out {};
    ASSERT_EQ(::stat(dir.file("huge").c_str(), &out), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(out.st_size), 128u + LENGTH);
    // Its last bytes, read at a 64-bit offset: the fork's zeros, nothing past them.
    const int fd = ::open(dir.file("huge").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char tail[16] = {1};
    EXPECT_EQ(::pread(fd, tail, sizeof tail, static_cast<off_t>(128u + LENGTH - sizeof tail)), 16);
    ::close(fd);
    EXPECT_EQ(std::string(tail, sizeof tail), std::string(sizeof tail, '\0'));
}

}  // namespace
}  // namespace quillow::test
