// PosixPlatform's plain file requests, its answers as DOS, the screen and the
// command tail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "support/temp_dir.h"

namespace quillow {
namespace {

using test::dos;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(HostPlatformSeek, OriginsAndUnsignedPositions) {
    TempDir temp;
    write_file(temp / "DIGITS", "0123456789");
    PosixPlatform os(temp.path().c_str());
    const Result<Handle> handle = os.open_read(dos("DIGITS"));
    ASSERT_TRUE(handle.ok);
    struct Row {
        SeekOrigin origin;
        std::uint32_t offset;
        std::uint32_t position;
        const char* next;  // the bytes a read of 2 then gives
    };
    // The rows run in order on one handle, so each current-relative row starts where the read
    // before it stopped. Row one seeks to 3 and reads two bytes, leaving 5; row two steps back 3
    // to 2 and leaves 4; row three adds 1 to reach 5. Moving or dropping a row changes the ones
    // after it.
    const Row rows[] = {
        {SeekOrigin::start, 3, 3, "34"},
        {SeekOrigin::current, 0xFFFFFFFDu, 2, "23"},  // -3 from 5
        {SeekOrigin::current, 1, 5, "56"},
        {SeekOrigin::end, 0, 10, ""},
        {SeekOrigin::end, 0xFFFFFFFFu, 9, "9"},       // -1 from the end
        {SeekOrigin::start, 100, 100, ""},            // past the end: reads give 0 bytes
        {SeekOrigin::start, 0x80000000u, 0x80000000u, ""},  // an unsigned position, not -2^31
        {SeekOrigin::start, 0xFFFFFFF0u, 0xFFFFFFF0u, ""},
    };
    for (const Row& row : rows) {
        const Result<std::uint32_t> moved = os.seek(handle.value, row.origin, row.offset);
        ASSERT_TRUE(moved.ok) << row.offset;
        EXPECT_EQ(moved.value, row.position);
        std::uint8_t buffer[2];
        const Result<std::uint16_t> got = os.read(handle.value, buffer, 2);
        ASSERT_TRUE(got.ok);
        // The string takes its length from the count returned, so a read of 0 bytes compares as
        // empty without looking at the unset buffer.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got.value), row.next) << row.position;
    }
    EXPECT_TRUE(os.close(handle.value).ok);
}

TEST(HostPlatformFiles, CreateAfterDeleteWritesANewFileAndReadsBack) {
    TempDir temp;
    // The old content is longer than the five bytes written later, so any of it left behind would
    // show in the final comparison.
    write_file(temp / "OUT", "an older, longer content");
    PosixPlatform os(temp.path().c_str());
    EXPECT_EQ(os.create(dos("OUT"), 0).code, 5);  // never truncates what is there
    ASSERT_TRUE(os.remove(dos("OUT")).ok);
    const Result<Handle> out = os.create(dos("OUT"), 0);
    ASSERT_TRUE(out.ok);
    EXPECT_GE(out.value, 3);  // never taken for standard input or output
    // The zero and the dollar sign end strings in C and in DOS string output; here they must go
    // out like other bytes, by count.
    const std::uint8_t data[] = {'n', 'e', 'w', 0, '$'};
    const Result<std::uint16_t> put = os.write(out.value, data, sizeof data);
    ASSERT_TRUE(put.ok);
    EXPECT_EQ(put.value, sizeof data);
    EXPECT_EQ(os.seek(out.value, SeekOrigin::current, 0).value, 5u);
    ASSERT_TRUE(os.close(out.value).ok);
    // The explicit length keeps the comparison from stopping at the zero byte inside the literal.
    EXPECT_EQ(read_file(temp / "OUT"), std::string("new\0$", 5));

    struct stat status;
    // NEW must not exist yet, so that the mode read below is the one create gave it.
    ASSERT_EQ(::stat((temp / "NEW").c_str(), &status), -1);
    // The umask belongs to the whole process. It is fixed so that 0666 less 022 gives 0644
    // wherever the test runs, and it is put back before any assertion can leave the test.
    const mode_t mask = ::umask(022);
    const Result<Handle> fresh = os.create(dos("NEW"), 0);
    ::umask(mask);
    ASSERT_TRUE(fresh.ok);
    ASSERT_TRUE(os.close(fresh.value).ok);
    ASSERT_EQ(::stat((temp / "NEW").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);  // 0666 less the umask
}

TEST(HostPlatformFiles, StandardOutputIsHandle1) {
    TempDir temp;
    const int listing = ::open((temp / "listing").c_str(), O_RDWR | O_CREAT, 0644);
    const int screen = ::open((temp / "screen").c_str(), O_RDWR | O_CREAT, 0644);
    // The third argument is the descriptor behind standard output and the fourth is the one
    // teletype writes to. Two separate files show that neither output lands in the other.
    PosixPlatform os(temp.path().c_str(), 0, listing, screen);
    const std::uint8_t line[] = "LINE\r\n";
    // The array holds seven bytes with its closing zero; a count of 6 leaves that zero out.
    EXPECT_EQ(os.write(STDOUT_HANDLE, line, 6).value, 6);
    os.teletype(line, 4, 0, 0);
    EXPECT_EQ(read_file(temp / "listing"), "LINE\r\n");
    EXPECT_EQ(read_file(temp / "screen"), "LINE");
    ::close(listing);
    ::close(screen);
}

TEST(HostPlatformFiles, LowDescriptorsAreNeverHandedOut) {
    TempDir temp;
    write_file(temp / "FILE", "x");
    const std::string root = temp.path();
    // With descriptor 0 free, the host would give it to the next file.
    const int saved = ::dup(0);
    ::close(0);
    // Descriptor 0 is closed at this point, so the duplicate stands in as standard input.
    PosixPlatform os(root.c_str(), saved, 1, -1);
    const Result<Handle> handle = os.open_read(dos("FILE"));
    // This has to be read before dup2 opens 0 again. The assertions wait until after that, so a
    // failure can't leave the process without its standard input.
    const int zero_now = ::fcntl(0, F_GETFD);
    ::dup2(saved, 0);
    ::close(saved);
    ASSERT_TRUE(handle.ok);
    EXPECT_GE(handle.value, 3);
    EXPECT_EQ(zero_now, -1);  // the low descriptor was given back
    EXPECT_TRUE(os.close(handle.value).ok);
}

TEST(HostPlatformScreen, TeletypeWritesEveryByteInOrder) {
    TempDir temp;
    const int screen = ::open((temp / "screen").c_str(), O_RDWR | O_CREAT, 0644);
    PosixPlatform os(temp.path().c_str(), 0, 1, screen);
    const std::uint8_t first[] = {'A', 0, '$'};
    // The count 40000 is above 32767 but fits in 16 bits, so it fails if it is ever taken as
    // signed.
    const std::vector<std::uint8_t> second(40000, 0xB0);
    os.teletype(first, 3, 0, 0);
    os.teletype(first, 0, 0, 0);
    os.teletype(second.data(), static_cast<std::uint16_t>(second.size()), 0, 7);
    EXPECT_EQ(read_file(temp / "screen"), std::string("A\0$", 3) + std::string(40000, '\xB0'));
    ::close(screen);

    PosixPlatform gone(temp.path().c_str(), 0, 1, screen);  // a closed screen is no failure
    // No expectation follows, because returning from the call is the whole check.
    gone.teletype(first, 3, 0, 0);
}

TEST(HostPlatformAnswers, AsDos5OnDriveCInTextMode) {
    TempDir temp;
    PosixPlatform os(temp.path().c_str());
    EXPECT_EQ(os.dos_major_version(), 5);
    // Drives count from A = 0 here, so C is 2; current_directory below counts from A = 1, where C
    // is 3 and 0 means the current drive.
    EXPECT_EQ(os.current_drive(), 2);
    EXPECT_EQ(os.video_mode(), 3);
    EXPECT_EQ(os.active_page(), 0);
    for (const std::uint8_t drive : {0, 3}) {
        std::uint8_t directory[64] = {'?', '?'};
        EXPECT_TRUE(os.current_directory(drive, directory)) << int{drive};
        // A zero first byte is an empty path, which stands for the root directory. The question
        // marks put in beforehand prove that the zero was written.
        EXPECT_EQ(directory[0], 0);
    }
    for (const std::uint8_t drive : {1, 2, 4, 26}) {
        std::uint8_t directory[64] = {'?', '?'};
        EXPECT_FALSE(os.current_directory(drive, directory)) << int{drive};
        EXPECT_EQ(directory[0], '?');  // nothing written
    }
}

std::string tail_text(PosixPlatform& os) {
    // The tail is fetched anew on each call, so changes made to it in place are seen.
    const CommandTail tail = os.command_tail();
    return std::string(reinterpret_cast<const char*>(tail.text), static_cast<std::size_t>(tail.length));
}

TEST(HostPlatformTail, ArgumentsJoinedWithBlanks) {
    TempDir temp;
    PosixPlatform os(temp.path().c_str());
    struct Row {
        std::vector<const char*> argv;
        const char* tail;
    };
    // Argument borders are lost in the joining, so the first two rows give the same tail. An empty
    // argument still gets its separators, which leaves two blanks between x and y.
    const Row rows[] = {
        {{"l", "arch"}, "l arch"},
        {{"l arch"}, "l arch"},
        {{"e", "arch", "file", ";", "l"}, "e arch file ; l"},
        {{"x", "", "y"}, "x  y"},
    };
    for (const Row& row : rows) {
        os.set_command_tail(static_cast<int>(row.argv.size()), row.argv.data());
        EXPECT_EQ(tail_text(os), row.tail);
        EXPECT_FALSE(os.command_tail().too_long);
    }
    os.set_command_tail(0, nullptr);  // no arguments after the name
    EXPECT_EQ(tail_text(os), "");
}

TEST(HostPlatformTail, KeptUpTo32767CharactersElseRefusedWhole) {
    TempDir temp;
    PosixPlatform os(temp.path().c_str());
    const std::string half(16383, 'a');
    const std::string longer(16384, 'b');
    const char* fits[] = {half.c_str(), half.c_str()};  // 16383 + 1 + 16383
    os.set_command_tail(2, fits);
    EXPECT_EQ(os.command_tail().length, 32767);
    EXPECT_FALSE(os.command_tail().too_long);
    EXPECT_EQ(tail_text(os), half + " " + half);

    const char* too_long[] = {half.c_str(), longer.c_str()};  // 32768
    os.set_command_tail(2, too_long);
    // One character over the limit gives the flag and a length of 0, not a tail cut to 32767.
    EXPECT_TRUE(os.command_tail().too_long);
    EXPECT_EQ(os.command_tail().length, 0);

    const std::string text(32767, 'T');
    os.set_command_tail_text(text.data(), text.size());
    EXPECT_EQ(tail_text(os), text);
    // The count is one more than the text has; the extra byte is the zero that std::string keeps
    // after its last character, so the read stays within the string's storage.
    os.set_command_tail_text(text.data(), 32768);
    EXPECT_TRUE(os.command_tail().too_long);
    EXPECT_EQ(os.command_tail().length, 0);

    // The tail is the program's to change in place (it is upper-cased there).
    os.set_command_tail_text("ab", 2);
    os.command_tail().text[0] = 'A';
    EXPECT_EQ(tail_text(os), "Ab");
}

}  // namespace
}  // namespace quillow
