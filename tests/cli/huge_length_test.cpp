// An expanded length of 4 GB less one byte on a fork at the end of the
// archive, as only a damaged header holds it. A stored fork runs out of
// archive at once; the compressed methods would really write 4 GB, and under
// a file-size limit they stop with the report of a full disk, the output
// file exactly as long as the limit allows.
#include "cli_common.h"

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

}  // namespace
}  // namespace quillow::test
