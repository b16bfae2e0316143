// Failures that real files do not give on demand, injected into one call of
// the host's file services around a real archive: every report the program
// prints for them, and what stays on the disk.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fault_platform.h"
#include "support/archive_builder.h"
#include "support/in_process.h"
#include "support/run_program.h"
#include "support/screen_text.h"

namespace quillow::test {
namespace {

const std::string USING = "Using stuffit file: C:\\ARCH.SIT \r\n";
const std::string NOTES_PROMPT = data_prompt("notes");
const std::string NOT_FOUND_ALL =
    "\r\nSubfile name: " + std::string(64, ' ') + "\r\nID not in library - command skipped\r\n";

std::string face_error(const std::string& text) { return "Error writing face file: C:\\out\r\n" + text + "\r\n"; }

// One entry, a stored data fork of two chunks. The calls of "E ARCH.SIT":
// open 1; seek 1 and reads 1, 2 check the archive; seek 2 and read 3 reach
// the header; seeks 3, 4 pass the empty resource fork; seek 5 takes the data
// fork's start; standard input 1, remove 1, create 1, write 1 (MacBinary
// header); reads 4, 5 and writes 2, 3 the two chunks; close 1; seek 6 behind
// the fork; close 2 the archive.
Bytes archive() {
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "notes";
    e.data.content = Bytes(600, 'n');
    layout.entries = {e};
    return build_archive(layout);
}

struct Fault {
    CallKind kind;
    std::uint32_t nth;
    std::optional<ResultCode> code;      // fail with this code
    std::optional<std::uint16_t> count;  // or move at most this many bytes
    bool every_later = false;
};

struct Row {
    const char* what;
    std::string tail;
    Fault fault;
    std::string screen;      // between banner and closing notice
    long out_size = -1;         // size of the output file "out", -1 when none is made
    std::size_t output_size = 0;  // bytes on standard output
};

TEST(FailurePathsTest, EachInjectedFailureEndsInItsReport) {
    const std::vector<Row> rows = {
        {"archive read fails in the fork", "E ARCH.SIT", {CallKind::read, 4, 5}, USING + NOTES_PROMPT + face_error("Access denied"), 128},
        {"short read of a stored fork", "E ARCH.SIT", {CallKind::read, 4, {}, 100}, USING + NOTES_PROMPT + face_error("Error FFFF returned"), 128},
        {"second chunk read fails", "E ARCH.SIT", {CallKind::read, 5, 31}, USING + NOTES_PROMPT + face_error("Error 001F returned"), 128 + 512},
        {"header write refused", "E ARCH.SIT", {CallKind::write, 1, 5}, USING + NOTES_PROMPT + face_error("Access denied"), 0},
        {"short write of a chunk", "E ARCH.SIT", {CallKind::write, 2, {}, 10}, USING + NOTES_PROMPT + face_error("Short write.  Disc full?"), 138},
        {"write fails with a host error", "E ARCH.SIT", {CallKind::write, 3, 31}, USING + NOTES_PROMPT + face_error("Error 001F returned"), 640},
        {"seek behind the fork fails", "E ARCH.SIT", {CallKind::seek, 6, 6}, USING + NOTES_PROMPT + WRITTEN + face_error("Invalid Handle"), 728},
        {"no handle for the output file", "E ARCH.SIT", {CallKind::create, 1, 4}, USING + NOTES_PROMPT + face_error("Too many open files (no handles left)"), -1},
        {"old file cannot be deleted", "E ARCH.SIT", {CallKind::remove, 1, 5}, USING + NOTES_PROMPT + face_error("Access denied"), -1},
        {"close of the output fails", "E ARCH.SIT", {CallKind::close, 1, 6}, USING + NOTES_PROMPT + face_error("Invalid Handle"), 728},
        {"close of the archive at the end is not examined", "E ARCH.SIT", {CallKind::close, 2, 6}, USING + NOTES_PROMPT + WRITTEN, 728},
        {"standard input fails once", "E ARCH.SIT", {CallKind::read_input, 1, 6}, USING + NOTES_PROMPT + RETRY + NOTES_PROMPT + WRITTEN, 728},
        {"standard input fails for good", "E ARCH.SIT", {CallKind::read_input, 1, 6, {}, true},
         USING + NOTES_PROMPT + RETRY + NOTES_PROMPT + RETRY + NOTES_PROMPT + RETRY, -1},
        {"header read refused", "E ARCH.SIT", {CallKind::read, 3, 6},
         USING + "Error opening file: C:\\ARCH.SIT \r\nInvalid Handle\r\n" + NOT_FOUND_ALL, -1},
        {"header read short", "E ARCH.SIT", {CallKind::read, 3, {}, 50},
         USING + "Error reading file: C:\\ARCH.SIT \r\nShort read reading subfile header\r\n" + NOT_FOUND_ALL, -1},
        {"archive check read fails", "E ARCH.SIT", {CallKind::read, 1, 5},
         "Error opening file: C:\\ARCH.SIT \r\n... File is not stuffit format\r\n\r\n", -1},
        {"archive check seek fails", "E ARCH.SIT", {CallKind::seek, 1, 6},
         "Error opening file: C:\\ARCH.SIT \r\n... File is not stuffit format\r\n\r\n", -1},
        {"no handle for the archive", "E ARCH.SIT", {CallKind::open, 1, 4},
         "Error opening file: C:\\ARCH.SIT \r\nToo many open files (no handles left)\r\n", -1},
        {"DOS 1", "E ARCH.SIT", {CallKind::version, 1, 1}, "\r\nDOS Version 2.0 or above is required.\r\n", -1},
        {"seek past an excluded fork ends the tail", "/D E ARCH.SIT;L", {CallKind::seek, 4, 6},
         "Only the data fork is to be extracted.\r\n" + USING + "Error opening face file: \r\nInvalid Handle\r\n", -1},
        {"listing skip fails", "L ARCH.SIT;L", {CallKind::seek, 4, 6},
         USING + "Error reading file: C:\\ARCH.SIT \r\nInvalid Handle\r\n", -1, 82 + 80 + 81},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        dir.write("ARCH.SIT", archive());
        FaultPlatform* fault = nullptr;
        std::optional<FaultPlatform> holder;
        const InProcessResult r = run_in_process(dir.path(), row.tail, "out\n", [&](Platform& host) -> Platform& {
            holder.emplace(host);
            fault = &*holder;
            if (row.fault.code) fault->fail_call(row.fault.kind, row.fault.nth, *row.fault.code, row.fault.every_later);
            if (row.fault.count) fault->shorten_call(row.fault.kind, row.fault.nth, *row.fault.count, row.fault.every_later);
            return *fault;
        });
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.screen, BANNER + row.screen + CLOSING);
        if (row.out_size < 0) {
            EXPECT_FALSE(dir.exists("out"));
        } else {
            ASSERT_TRUE(dir.exists("out"));
            EXPECT_EQ(static_cast<long>(dir.read("out").size()), row.out_size);
        }
        // The listing keeps the line before its failure; nothing after a failed command runs.
        EXPECT_EQ(r.output.size(), row.output_size);
        const Bytes original = archive();
        EXPECT_EQ(dir.read("ARCH.SIT"), std::string(original.begin(), original.end()));
    }
}

TEST(FailurePathsTest, FailedWritesToStandardOutputAreIgnoredByTheListing) {
    TempDir dir;
    dir.write("ARCH.SIT", archive());
    std::optional<FaultPlatform> holder;
    const InProcessResult r = run_in_process(dir.path(), "L ARCH.SIT", "", [&](Platform& host) -> Platform& {
        holder.emplace(host);
        holder->fail_call(CallKind::write_output, 1, 5);  // the heading
        return *holder;
    });
    EXPECT_EQ(r.screen, BANNER + USING + CLOSING);
    EXPECT_EQ(r.output.size(), 80u + 81u);  // the rule and the line still came
}

}  // namespace
}  // namespace quillow::test
