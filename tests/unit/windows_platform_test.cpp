// WindowsPlatform over real files in a temporary folder, which is made the
// process's current directory: Windows' drives and current directories, its
// error codes as DOS's, the read-only attribute and the share modes that keep
// open files, the replace of an entry under its own name, standard input one
// line per read, the screen, and the command tail.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <windows.h>

#include "platform/windows/windows_codes.h"
#include "platform/windows/windows_file_calls.h"
#include "platform/windows/windows_platform.h"
#include "support/archive_builder.h"
#include "support/observed_run.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace quillow {
namespace {

using test::ArchiveInputSpec;
using test::Bytes;
using test::dos;
using test::EntryInput;
using test::read_file;
using test::TempDir;
using test::write_file;

// The temporary folder as the current directory for one test.
class WindowsPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetCurrentDirectoryA(sizeof previous_, previous_);
        ASSERT_TRUE(SetCurrentDirectoryA(temp.path().c_str()));
    }
    void TearDown() override { SetCurrentDirectoryA(previous_); }

    // The name of the entry a path reaches, as the folder holds it.
    static std::string entry_name(const std::string& path) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return "";
        FindClose(search);
        return found.cFileName;
    }

    TempDir temp;
    char previous_[MAX_PATH] = {};
};

// A drive letter Windows does not have, or 0 when it has them all.
char absent_drive() {
    const DWORD drives = GetLogicalDrives();
    for (int d = 25; d >= 0; --d)
        if (((drives >> d) & 1) == 0) return static_cast<char>('A' + d);
    return 0;
}

std::string text(const std::uint8_t* bytes, std::uint16_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

TEST(WindowsCodes, SystemErrorsAsDosCodes) {
    const struct {
        std::uint32_t error;
        ResultCode code;
    } rows[] = {
        {ERROR_FILE_NOT_FOUND, 2}, {ERROR_PATH_NOT_FOUND, 3}, {ERROR_TOO_MANY_OPEN_FILES, 4},
        {ERROR_ACCESS_DENIED, 5}, {ERROR_INVALID_HANDLE, 6}, {ERROR_INVALID_DRIVE, 15},
        {ERROR_SHARING_VIOLATION, 5}, {ERROR_LOCK_VIOLATION, 5},  // in use
        {ERROR_HANDLE_DISK_FULL, 14}, {ERROR_DISK_FULL, 14},
        {ERROR_BROKEN_PIPE, 5}, {ERROR_NO_DATA, 5},                // closed pipe
        {ERROR_INVALID_FUNCTION, 31}, {ERROR_NOT_READY, 31}, {ERROR_FILE_EXISTS, 31},
        {ERROR_INVALID_NAME, 31}, {ERROR_FILENAME_EXCED_RANGE, 31},
    };
    for (const auto& row : rows) EXPECT_EQ(dos_code_for_windows_error(row.error), row.code) << row.error;
}

TEST_F(WindowsPlatformTest, DrivesAndTheirCurrentDirectories) {
    WindowsPlatform os;
    char cwd[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof cwd, cwd);
    ASSERT_GT(length, 3u);
    EXPECT_EQ(os.current_drive(), (cwd[0] & ~0x20) - 'A');
    std::uint8_t directory[64] = {};
    ASSERT_TRUE(os.current_directory(0, directory));
    EXPECT_EQ(reinterpret_cast<char*>(directory), std::string(cwd + 3));
    ASSERT_TRUE(os.current_directory(static_cast<std::uint8_t>(os.current_drive() + 1), directory));
    EXPECT_EQ(reinterpret_cast<char*>(directory), std::string(cwd + 3));

    // Another drive's current directory is the one Windows keeps for it.
    const DWORD drives = GetLogicalDrives();
    for (int d = 0; d < 26; ++d) {
        if (((drives >> d) & 1) == 0 || d == os.current_drive()) continue;
        const std::string name = std::string("=") + static_cast<char>('A' + d) + ":";
        const std::string root = name.substr(1) + "\\";
        SetEnvironmentVariableA(name.c_str(), root.c_str());
        ASSERT_TRUE(os.current_directory(static_cast<std::uint8_t>(d + 1), directory)) << root;
        EXPECT_STREQ(reinterpret_cast<char*>(directory), "");
        SetEnvironmentVariableA(name.c_str(), nullptr);
        break;
    }

    const char absent = absent_drive();
    if (absent == 0) GTEST_SKIP() << "every drive letter is in use";
    EXPECT_FALSE(os.current_directory(static_cast<std::uint8_t>(absent - 'A' + 1), directory));
    const std::string on_absent = std::string(1, absent) + ":\\ARCH.SIT";
    const std::string lower = std::string(1, static_cast<char>(absent | 0x20)) + ":ARCH";
    EXPECT_EQ(os.open_read(dos(on_absent)).code, 15);
    EXPECT_EQ(os.open_read(dos(lower)).code, 15);
    EXPECT_EQ(os.create(dos(on_absent), 0).code, 15);
    EXPECT_EQ(os.remove(dos(on_absent)).code, 15);
}

TEST_F(WindowsPlatformTest, ALongCurrentDirectoryByItsShortName) {
    // DOS's 64 bytes cannot hold this folder's long name.
    const std::string deep = temp / "a folder with a long name, longer than DOS allows/and one more of them";
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));
    char cwd[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 3u + 63u);
    WindowsPlatform os;
    std::uint8_t directory[64];
    std::memset(directory, 0xEE, sizeof directory);
    ASSERT_TRUE(os.current_directory(0, directory));
    const std::string shown(reinterpret_cast<char*>(directory));
    EXPECT_LT(shown.size(), 64u);
    // The short name reaches the same folder: a file made there by it is there.
    write_file(deep + "/marker", "here");
    const std::string by_short = std::string(cwd, 3) + shown + "\\marker";
    const Result<Handle> marker = os.open_read(dos(by_short));
    ASSERT_TRUE(marker.ok) << by_short;
    EXPECT_TRUE(os.close(marker.value).ok);
}

TEST_F(WindowsPlatformTest, FileRequestsAndTheirCodes) {
    WindowsPlatform os;
    const Result<Handle> out = os.create(dos("Notes.Txt  "), 0);  // trailing blanks are no part of the name
    ASSERT_TRUE(out.ok);
    EXPECT_GE(out.value, 5);
    const std::uint8_t bytes[] = {'0', '1', '2', '\r', '\n', 0x80, 0xFF, 0x1A, '8', '9'};
    EXPECT_EQ(os.write(out.value, bytes, sizeof bytes).value, sizeof bytes);
    EXPECT_TRUE(os.close(out.value).ok);
    EXPECT_EQ(os.close(out.value).code, 6);
    EXPECT_EQ(read_file(temp / "Notes.Txt"), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));

    const Result<Handle> in = os.open_read(dos("NOTES.TXT"));  // Windows' own lookup ignores case
    ASSERT_TRUE(in.ok);
    std::uint8_t buffer[16];
    EXPECT_EQ(os.seek(in.value, SeekOrigin::end, 0xFFFFFFFDu).value, 7u);  // -3 from the end
    EXPECT_EQ(text(buffer, os.read(in.value, buffer, 16).value), "\x1A" "89");
    EXPECT_EQ(os.read(in.value, buffer, 16).value, 0);
    EXPECT_EQ(os.seek(in.value, SeekOrigin::start, 0x80000000u).value, 0x80000000u);  // unsigned
    EXPECT_EQ(os.seek(in.value, SeekOrigin::current, 0).value, 0x80000000u);
    EXPECT_EQ(os.seek(in.value, SeekOrigin::start, 1).value, 1u);
    EXPECT_FALSE(os.seek(in.value, SeekOrigin::current, 0xFFFFFFF0u).ok);  // before the start
    EXPECT_EQ(os.write(in.value, bytes, 1).code, 5);                        // opened for reading
    EXPECT_TRUE(os.close(in.value).ok);

    std::filesystem::create_directory(temp / "Folder");
    EXPECT_EQ(os.open_read(dos("nothing")).code, 2);
    EXPECT_EQ(os.open_read(dos("nodir\\x")).code, 3);
    EXPECT_EQ(os.open_read(dos("FOLDER")).code, 5);   // DOS refuses a directory
    EXPECT_EQ(os.remove(dos("folder")).code, 5);
    EXPECT_EQ(os.create(dos("folder"), 0).code, 5);
    EXPECT_EQ(os.create(dos("nodir\\x"), 0).code, 3);
    EXPECT_EQ(os.remove(dos("nothing")).code, 2);
    for (const char* device : {"NUL", "CON", "CONOUT$", "COM1", "folder\\aux.txt"}) {
        EXPECT_EQ(os.remove(dos(device)).code, 5) << device;  // a device is no file to delete
        EXPECT_EQ(os.create(dos(device), 0).code, 5) << device;
    }
    EXPECT_EQ(os.read(9, buffer, 1).code, 6);
    EXPECT_EQ(os.seek(31, SeekOrigin::start, 0).code, 6);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "Folder"));
}

TEST_F(WindowsPlatformTest, CreateMakesOnlyNewEntriesAndKeepsTheReplacedName) {
    WindowsPlatform os;
    write_file(temp / "readme.TXT", "old");
    // Create never opens what is there...
    EXPECT_EQ(os.create(dos("README.txt"), 0).code, 5);
    EXPECT_EQ(read_file(temp / "readme.TXT"), "old");
    // ...and after the delete of the same path makes the entry again as it was named.
    ASSERT_TRUE(os.remove(dos("README.txt")).ok);
    const Result<Handle> again = os.create(dos("README.txt"), 0);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(os.close(again.value).ok);
    EXPECT_EQ(entry_name(temp / "README.TXT"), "readme.TXT");
    EXPECT_EQ(read_file(temp / "readme.TXT"), "");
    // Without a delete just before, the name is the one given.
    ASSERT_TRUE(os.remove(dos("readme.txt")).ok);
    const Result<Handle> other = os.create(dos("Other"), 0);
    ASSERT_TRUE(other.ok);
    EXPECT_TRUE(os.close(other.value).ok);
    const Result<Handle> fresh = os.create(dos("README.txt"), 0);
    ASSERT_TRUE(fresh.ok);
    EXPECT_TRUE(os.close(fresh.value).ok);
    EXPECT_EQ(entry_name(temp / "readme.txt"), "README.txt");
}

TEST_F(WindowsPlatformTest, ReadOnlyAndOpenFilesAreNotReplaced) {
    WindowsPlatform os;
    write_file(temp / "LOCKED", "keep");
    ASSERT_TRUE(SetFileAttributesA((temp / "LOCKED").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(os.remove(dos("locked")).code, 5);
    EXPECT_EQ(os.create(dos("locked"), 0).code, 5);
    EXPECT_EQ(read_file(temp / "LOCKED"), "keep");

    // The archive is held without write or delete sharing: no name, case or
    // link reaches it for a delete while it is open.
    write_file(temp / "ARCH.SIT", "archive");
    ASSERT_TRUE(CreateHardLinkA((temp / "hard").c_str(), (temp / "ARCH.SIT").c_str(), nullptr));
    const Result<Handle> archive = os.open_read(dos("ARCH.SIT"));
    ASSERT_TRUE(archive.ok);
    for (const char* name : {"ARCH.SIT", "arch.sit", ".\\Arch.Sit", "hard"}) {
        EXPECT_EQ(os.remove(dos(name)).code, 5) << name;
        EXPECT_EQ(os.create(dos(name), 0).code, 5) << name;
    }
    HANDLE writer = CreateFileA((temp / "ARCH.SIT").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);  // nobody else may write it either
    EXPECT_TRUE(os.close(archive.value).ok);
    EXPECT_EQ(read_file(temp / "ARCH.SIT"), "archive");

    // The output file the program writes is protected the same way.
    const Result<Handle> out = os.create(dos("OUT"), 0);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(os.remove(dos("out")).code, 5);
    EXPECT_TRUE(os.close(out.value).ok);
    EXPECT_TRUE(os.remove(dos("out")).ok);
}

TEST_F(WindowsPlatformTest, RedirectedStandardFilesAreNotReplaced) {
    // Opened as a shell may open them, delete sharing included: the
    // program still refuses to delete the file behind handle 0 or 1 or the
    // screen.
    write_file(temp / "names.txt", "x\n");
    write_file(temp / "list.txt", "");
    write_file(temp / "log.txt", "");
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE input = CreateFileA((temp / "names.txt").c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE output = CreateFileA((temp / "list.txt").c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE screen = CreateFileA((temp / "log.txt").c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    {
        WindowsPlatform os(input, output, screen);
        EXPECT_EQ(os.remove(dos("NAMES.TXT")).code, 5);
        EXPECT_EQ(os.remove(dos("List.Txt")).code, 5);
        EXPECT_EQ(os.remove(dos("LOG.TXT")).code, 5);
    }
    for (HANDLE h : {input, output, screen}) CloseHandle(h);
    for (const char* name : {"names.txt", "list.txt", "log.txt"}) EXPECT_TRUE(test::entry_exists(temp / name)) << name;
}

TEST_F(WindowsPlatformTest, StandardInputALinePerReadFromAPipeAndAFile) {
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    const std::string typed = "one\r\ntwo\n" + std::string(100, 'L') + "\nlast";
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(write_end, typed.data(), static_cast<DWORD>(typed.size()), &put, nullptr));
    CloseHandle(write_end);  // a pipe whose writer has gone is at its end
    write_file(temp / "names.txt", "file line\r\n");
    HANDLE file = CreateFileA((temp / "names.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    for (HANDLE input : {read_end, file}) {
        WindowsPlatform os(input, nullptr, nullptr);
        std::uint8_t line[81];
        const auto next = [&] {
            const Result<std::uint16_t> got = os.read(STDIN_HANDLE, line, sizeof line);
            EXPECT_TRUE(got.ok);
            return text(line, got.value);
        };
        if (input == read_end) {
            EXPECT_EQ(next(), "one\r\n");
            EXPECT_EQ(next(), "two\r\n");
            EXPECT_EQ(next(), std::string(81, 'L'));  // no room for the line end; the rest is dropped
            EXPECT_EQ(next(), "last\r\n");
        } else {
            EXPECT_EQ(next(), "file line\r\n");
        }
        EXPECT_EQ(next(), "");
        CloseHandle(input);
    }
    WindowsPlatform closed(INVALID_HANDLE_VALUE, nullptr, nullptr);
    std::uint8_t line[81];
    EXPECT_EQ(closed.read(STDIN_HANDLE, line, sizeof line).code, 6);
}

TEST_F(WindowsPlatformTest, ScreenAndOutputAreBytesAndAClosedPipeRefusesWrites) {
    HANDLE screen_read, screen_write, out_read, out_write;
    ASSERT_TRUE(CreatePipe(&screen_read, &screen_write, nullptr, 0));
    ASSERT_TRUE(CreatePipe(&out_read, &out_write, nullptr, 0));
    WindowsPlatform os(nullptr, out_write, screen_write);
    const std::uint8_t message[] = {'O', 'K', '\r', '\n', 0x82, '\n'};
    os.teletype(message, sizeof message, 0, 0);
    char got[16];
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(screen_read, got, sizeof got, &count, nullptr));
    EXPECT_EQ(std::string(got, count), text(message, sizeof message));
    EXPECT_EQ(os.write(STDOUT_HANDLE, message, 2).value, 2);
    ASSERT_TRUE(ReadFile(out_read, got, sizeof got, &count, nullptr));
    EXPECT_EQ(std::string(got, count), "OK");
    CloseHandle(out_read);
    EXPECT_EQ(os.write(STDOUT_HANDLE, message, 2).code, 5);
    CloseHandle(screen_read);
    os.teletype(message, sizeof message, 0, 0);  // a screen that is gone takes nothing, and that is no failure
    CloseHandle(screen_write);
    CloseHandle(out_write);
}

// The Windows file calls, counted: reads and writes, at the file's position or at an offset.
struct CountedCalls {
    HostFileCalls table = windows_file_calls();
    int reads = 0;
    int writes = 0;

    CountedCalls() {
        table.context = this;
        table.read = [](void* c, NativeFile f, std::uint8_t* b, std::uint32_t n) {
            ++static_cast<CountedCalls*>(c)->reads;
            return windows_file_calls().read(nullptr, f, b, n);
        };
        table.write = [](void* c, NativeFile f, const std::uint8_t* b, std::uint32_t n) {
            ++static_cast<CountedCalls*>(c)->writes;
            return windows_file_calls().write(nullptr, f, b, n);
        };
        table.read_at = [](void* c, NativeFile f, std::uint64_t o, std::uint8_t* b, std::uint32_t n) {
            ++static_cast<CountedCalls*>(c)->reads;
            return windows_file_calls().read_at(nullptr, f, o, b, n);
        };
        table.write_at = [](void* c, NativeFile f, std::uint64_t o, const std::uint8_t* b, std::uint32_t n) {
            ++static_cast<CountedCalls*>(c)->writes;
            return windows_file_calls().write_at(nullptr, f, o, b, n);
        };
    }
};

TEST(WindowsPlatformMappings, FewerCallsShowTheSameAsOneCallPerRequest) {
    ArchiveInputSpec layout;
    EntryInput a;
    a.name = "Alpha";
    a.rsrc = {test::sample_text(200000, 1), 0};
    a.data = {test::mixed_data(150000, 2), 2};
    EntryInput b;
    b.name = "Beta";
    b.data = {test::sample_text(140000, 3), 3};
    layout.entries = {a, b};
    const Bytes archive = test::build_archive(layout);
    const struct {
        const char* tail;
        const char* input;
    } commands[] = {{"E ARCH.SIT", "a\nb\nc\n"}, {"V ARCH.SIT", ""}, {"/R/- E ARCH.SIT alpha", "a\n"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.tail);
        // Both runs in one folder (the paths shown are its own), one after the other.
        TempDir dir;
        dir.write("ARCH.SIT", archive);
        CountedCalls direct_calls, fewer_calls;
        const test::ObservedRun direct = test::run_observed(dir.path(), command.tail, command.input,
                                                            {&direct_calls.table, FileMapping::direct}, "ARCH.SIT");
        std::map<std::string, std::string> direct_files;
        for (const std::string& name : dir.list()) {
            direct_files[name] = dir.read(name);
            if (name != "ARCH.SIT") std::filesystem::remove(dir / name);
        }
        const test::ObservedRun fewer = test::run_observed(dir.path(), command.tail, command.input,
                                                           {&fewer_calls.table, FileMapping::fewer_calls}, "ARCH.SIT");
        EXPECT_EQ(test::first_difference(direct, fewer), "");
        std::map<std::string, std::string> fewer_files;
        for (const std::string& name : dir.list()) fewer_files[name] = dir.read(name);
        EXPECT_EQ(direct_files, fewer_files);
        // The archive is read in blocks, not 512 bytes a request. (Wine sets
        // no file allocation, so there the writes go direct, one call each.)
        EXPECT_LT(fewer_calls.reads, direct_calls.reads);
        EXPECT_LE(fewer_calls.writes, direct_calls.writes);
        if (command.input[0] != 0) {
            EXPECT_LT(fewer_calls.reads * 10, direct_calls.reads);
        }
    }
}

TEST(WindowsPlatformTail, ArgumentsJoinedWithBlanks) {
    WindowsPlatform os;
    const char* const args[] = {"L", "ARCH;V", "Read Me"};
    os.set_command_tail(3, args);
    CommandTail tail = os.command_tail();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tail.text), static_cast<std::size_t>(tail.length)),
              "L ARCH;V Read Me");
    EXPECT_FALSE(tail.too_long);
    const std::string longest(WindowsPlatform::MAX_TAIL - 2, 'A');
    const char* const fits[] = {"L", longest.c_str()};
    os.set_command_tail(2, fits);
    EXPECT_EQ(os.command_tail().length, 32767);
    const char* const over[] = {"LL", longest.c_str()};
    os.set_command_tail(2, over);
    EXPECT_TRUE(os.command_tail().too_long);
    EXPECT_EQ(os.command_tail().length, 0);
    os.set_command_tail(0, nullptr);
    EXPECT_EQ(os.command_tail().length, 0);
    EXPECT_FALSE(os.command_tail().too_long);
    EXPECT_EQ(os.dos_major_version(), 5);
    EXPECT_EQ(os.video_mode(), 3);
}

}  // namespace
}  // namespace quillow
