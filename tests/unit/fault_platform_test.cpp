// FaultPlatform over a real PosixPlatform: the Nth call of a kind fails or
// moves fewer bytes, everything else reaches real files unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

#include "support/fault_platform.h"
#include "platform/posix/posix_platform.h"
#include "support/temp_dir.h"

namespace quillow {
namespace {

using test::dos;
using test::entry_exists;
using test::read_file;
using test::TempDir;
using test::write_file;

// A directory with a data file, and files standing for standard input,
// standard output and the screen.
struct HostFiles {
    // DATA holds its own offsets as digits, so the text a read returns also shows where the read
    // began. The input lines end in a bare LF here, while the tests expect CR LF back from
    // standard input.
    HostFiles() {
        write_file(temp / "DATA", "0123456789");
        write_file(temp / "input", "FIRST\nSECOND\nTHIRD\n");
        input = ::open((temp / "input").c_str(), O_RDONLY);
        output = ::open((temp / "output").c_str(), O_WRONLY | O_CREAT, 0644);
        screen = ::open((temp / "screen").c_str(), O_WRONLY | O_CREAT, 0644);
    }
    // The body runs before the members are destroyed, so the three descriptors are closed while
    // temp still exists.
    ~HostFiles() {
        ::close(input);
        ::close(output);
        ::close(screen);
    }
    TempDir temp;
    int input = -1;
    int output = -1;
    int screen = -1;
};

class FaultPlatformTest : public ::testing::Test {
protected:
    // Turns a failure into text such as "error 31", so one comparison checks both outcome and
    // bytes. The count must not exceed the 100 bytes of the buffer; the largest asked here is 81.
    std::string read_text(Handle handle, std::uint16_t count) {
        std::uint8_t buffer[100];
        const Result<std::uint16_t> got = faulty.read(handle, buffer, count);
        return got.ok ? std::string(reinterpret_cast<char*>(buffer), got.value) : "error " + std::to_string(got.code);
    }

    // Declaration order matters from here on: temp refers into files, host takes its path and
    // descriptors, and faulty wraps host. Calls made on host directly bypass the faults, the
    // counts and the log.
    HostFiles files;
    TempDir& temp = files.temp;
    PosixPlatform host{temp.path().c_str(), files.input, files.output, files.screen};
    FaultPlatform faulty{host};
};

TEST_F(FaultPlatformTest, NthCallOfEachKindFailsWithTheChosenCode) {
    // Opened through host, because an open or create through faulty would be counted: the fault
    // set for call 2 would then hit the row's first call, and the final count would be 4, not 3.
    const Result<Handle> data = host.open_read(dos("DATA"));
    ASSERT_TRUE(data.ok);
    const Result<Handle> scratch = host.create(dos("SCRATCH"), 0);
    ASSERT_TRUE(scratch.ok);
    // Sized for the largest read among the rows, the 81 bytes asked of standard input.
    std::uint8_t buffer[81];
    const std::uint8_t bytes[] = "ab";
    struct Row {
        CallKind kind;
        std::function<Status()> call;
    };
    const Row rows[] = {
        {CallKind::open,
         [&] {
             // A handle that does open is closed through host straight away, so the three calls
             // leave none behind and no close is counted.
             const Result<Handle> h = faulty.open_read(dos("DATA"));
             if (h.ok) {
                 (void)host.close(h.value);
             }
             return h.status();
         }},
        {CallKind::create,
         [&] {
             (void)host.remove(dos("MADE"));  // create makes new entries only
             // MADE exists beforehand only on the second call, left by the first. The injected
             // failure then creates nothing, so the third call again finds the name free.
             const Result<Handle> h = faulty.create(dos("MADE"), 0);
             if (h.ok) {
                 (void)host.close(h.value);
             }
             return h.status();
         }},
        {CallKind::remove,
         [&] {
             // Written anew before each call, since a removal that succeeds takes the file away
             // and the next one needs something to delete.
             write_file(temp / "GONE", "");
             return faulty.remove(dos("GONE"));
         }},
        {CallKind::seek, [&] { return faulty.seek(data.value, SeekOrigin::start, 0).status(); }},
        {CallKind::read, [&] { return faulty.read(data.value, buffer, 1).status(); }},
        {CallKind::read_input, [&] { return faulty.read(STDIN_HANDLE, buffer, 81).status(); }},
        {CallKind::write, [&] { return faulty.write(scratch.value, bytes, 2).status(); }},
        {CallKind::write_output, [&] { return faulty.write(STDOUT_HANDLE, bytes, 2).status(); }},
    };
    // Goes up by one per row, from 2 for open to 9 for write_output, so a code left over from an
    // earlier row would not match.
    ResultCode code = 2;
    for (const Row& row : rows) {
        // Reads of STDIN_HANDLE and writes to STDOUT_HANDLE fall under read_input and
        // write_output, kinds separate from read and write on files.
        faulty.fail_call(row.kind, 2, code);
        EXPECT_TRUE(row.call().ok) << static_cast<int>(row.kind);
        const Status second = row.call();
        EXPECT_FALSE(second.ok) << static_cast<int>(row.kind);
        EXPECT_EQ(second.code, code) << static_cast<int>(row.kind);
        EXPECT_TRUE(row.call().ok) << static_cast<int>(row.kind);
        // The failed call counts too: one success, one failure and one success make 3.
        EXPECT_EQ(faulty.calls(row.kind), 3u);
        ++code;
    }
    EXPECT_TRUE(host.close(data.value).ok);
    EXPECT_TRUE(host.close(scratch.value).ok);
}

TEST_F(FaultPlatformTest, AFailedCallLeavesTheFilesAlone) {
    const Result<Handle> data = faulty.open_read(dos("DATA"));
    ASSERT_TRUE(data.ok);
    faulty.fail_call(CallKind::read, 2, 31);
    EXPECT_EQ(read_text(data.value, 3), "012");
    EXPECT_EQ(read_text(data.value, 3), "error 31");
    EXPECT_EQ(read_text(data.value, 3), "345");  // the failed read moved nothing

    faulty.fail_call(CallKind::create, 1, 4);
    EXPECT_EQ(faulty.create(dos("NEVER"), 0).code, 4);
    // The injected failure must not reach the host, or an empty NEVER would be left in the
    // directory.
    EXPECT_FALSE(entry_exists(temp / "NEVER"));

    faulty.fail_call(CallKind::remove, 1, 5);
    EXPECT_EQ(faulty.remove(dos("DATA")).code, 5);
    EXPECT_TRUE(entry_exists(temp / "DATA"));

    // A failed close still closes, so no descriptor is left behind.
    faulty.fail_call(CallKind::close, 1, 6);
    EXPECT_EQ(faulty.close(data.value).code, 6);
    // This 6 is the host's own answer: the handle is already gone, which proves that the close
    // reported as failed did take place.
    EXPECT_EQ(host.close(data.value).code, 6);
}

TEST_F(FaultPlatformTest, FromTheNthCallOnEveryCallFails) {
    // The last argument extends the fault from call 2 to the later ones, until clear_faults.
    faulty.fail_call(CallKind::read_input, 2, 6, true);
    EXPECT_EQ(read_text(STDIN_HANDLE, 81), "FIRST\r\n");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(read_text(STDIN_HANDLE, 81), "error 6");
    }
    faulty.clear_faults();
    // SECOND is still waiting, so the five failed reads took no line from the input.
    EXPECT_EQ(read_text(STDIN_HANDLE, 81), "SECOND\r\n");
}

TEST_F(FaultPlatformTest, ShortReadsAndWritesMoveRealBytes) {
    const Result<Handle> data = faulty.open_read(dos("DATA"));
    ASSERT_TRUE(data.ok);
    faulty.shorten_call(CallKind::read, 1, 3);
    EXPECT_EQ(read_text(data.value, 8), "012");
    // Eight bytes are asked again, but only seven remain after offset 3. This read is short
    // because the file ends, not because of a fault.
    EXPECT_EQ(read_text(data.value, 8), "3456789");
    EXPECT_TRUE(faulty.close(data.value).ok);

    // On standard input the shortened read cuts its line as a small count does.
    faulty.shorten_call(CallKind::read_input, 1, 2);
    EXPECT_EQ(read_text(STDIN_HANDLE, 81), "FI");
    // The rest of the cut line, "RST", is dropped rather than returned by the next read.
    EXPECT_EQ(read_text(STDIN_HANDLE, 81), "SECOND\r\n");

    const Result<Handle> out = faulty.create(dos("OUT"), 0);
    ASSERT_TRUE(out.ok);
    const std::uint8_t bytes[] = "abcdefghij";
    faulty.shorten_call(CallKind::write, 2, 4);
    EXPECT_EQ(faulty.write(out.value, bytes, 10).value, 10);
    EXPECT_EQ(faulty.write(out.value, bytes, 10).value, 4);
    EXPECT_TRUE(faulty.close(out.value).ok);
    // Ten bytes from the first write and four from the second: the count reported for a shortened
    // write is what reached the file.
    EXPECT_EQ(read_file(temp / "OUT"), "abcdefghijabcd");

    faulty.shorten_call(CallKind::write_output, 1, 1);
    EXPECT_EQ(faulty.write(STDOUT_HANDLE, bytes, 10).value, 1);
    EXPECT_EQ(read_file(temp / "output"), "a");
}

TEST_F(FaultPlatformTest, VersionAndCurrentDirectoryFaults) {
    EXPECT_EQ(faulty.dos_major_version(), 5);
    // N counts from the first call faulty received, not from when the fault is set. One version
    // call has already been made, so the very next one is number 2. With no status to return, the
    // code itself becomes the answer.
    faulty.fail_call(CallKind::version, 2, 0);
    EXPECT_EQ(faulty.dos_major_version(), 0);  // what DOS 1 answers
    EXPECT_EQ(faulty.dos_major_version(), 5);

    faulty.fail_call(CallKind::current_directory, 1, 0);
    // The question mark shows whether the buffer was touched: it survives the failed call, and the
    // successful one overwrites it with the zero that ends an empty path.
    std::uint8_t directory[64] = {'?'};
    EXPECT_FALSE(faulty.current_directory(0, directory));
    EXPECT_EQ(directory[0], '?');
    EXPECT_TRUE(faulty.current_directory(0, directory));
    EXPECT_EQ(directory[0], 0);
}

TEST_F(FaultPlatformTest, LogsEachCallWithItsAnswer) {
    faulty.answer_video_mode(0x12);
    // This call is absent from the expected log below, which starts with the teletype call.
    EXPECT_EQ(faulty.video_mode(), 0x12);
    const std::uint8_t text[] = "hi";
    faulty.teletype(text, 2, 0, 7);
    const Result<Handle> data = faulty.open_read(dos("DATA"));
    ASSERT_TRUE(data.ok);
    (void)faulty.seek(data.value, SeekOrigin::start, 4);
    (void)read_text(data.value, 10);
    (void)faulty.close(data.value);
    (void)faulty.open_read(dos("MISSING"));
    (void)faulty.write(STDOUT_HANDLE, text, 2);

    // count is what was asked and value what came back: the read at offset 4 asks for 10 bytes and
    // gets 6. The failed open has handle -1 and code 2, the host's own answer for a missing file,
    // as no fault is set.
    const CallRecord expected[] = {
        {CallKind::teletype, -1, 2, true, 0, 7},
        {CallKind::open, data.value, 0, true, 0, 0},
        {CallKind::seek, data.value, 0, true, 0, 4},
        {CallKind::read, data.value, 10, true, 0, 6},
        {CallKind::close, data.value, 0, true, 0, 0},
        {CallKind::open, -1, 0, false, 2, 0},
        {CallKind::write_output, STDOUT_HANDLE, 2, true, 0, 2},
    };
    // Must stop the test on a mismatch, because the loop reads that many log entries by index.
    ASSERT_EQ(faulty.log_size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const CallRecord& got = faulty.log_entry(i);
        EXPECT_EQ(got.kind, expected[i].kind) << i;
        EXPECT_EQ(got.handle, expected[i].handle) << i;
        EXPECT_EQ(got.count, expected[i].count) << i;
        EXPECT_EQ(got.ok, expected[i].ok) << i;
        EXPECT_EQ(got.code, expected[i].code) << i;
        EXPECT_EQ(got.value, expected[i].value) << i;
    }
    EXPECT_EQ(read_file(temp / "screen"), "hi");
}

TEST_F(FaultPlatformTest, LogKeepsTheFirstCallsAndCountsGoOn) {
    const std::uint8_t text[] = "x";
    // Ten calls more than the log can hold: they still count, but add no entries and set the
    // overflow flag.
    for (std::size_t i = 0; i < FaultPlatform::LOG_CAPACITY + 10; ++i) {
        faulty.teletype(text, 1, 0, 0);
    }
    EXPECT_EQ(faulty.log_size(), FaultPlatform::LOG_CAPACITY);
    EXPECT_TRUE(faulty.log_overflowed());
    EXPECT_EQ(faulty.calls(CallKind::teletype), FaultPlatform::LOG_CAPACITY + 10);
    faulty.clear_log();
    EXPECT_EQ(faulty.log_size(), 0u);
    EXPECT_FALSE(faulty.log_overflowed());
}

}  // namespace
}  // namespace quillow
