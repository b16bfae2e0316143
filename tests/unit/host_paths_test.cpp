// How DOS paths reach host files: drive C: is the root directory, both
// separators work, `.` and `..` walk as on the host, and names are found
// exactly or else ignoring case.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/posix_platform.h"
#include "support/temp_dir.h"

namespace quillow {
namespace {

using test::dos;
using test::entry_exists;
using test::read_file;
using test::TempDir;
using test::write_file;

class HostPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(root.c_str(), 0755);
        ::mkdir((root + "/Sub").c_str(), 0755);
        write_file(root + "/Sub/Inner.txt", "inner");
        write_file(temp / "outside.txt", "outside");
    }

    // The content of the file the path opens, or "error N".
    std::string content(const std::string& path) {
        const Result<Handle> handle = os.open_read(dos(path));
        if (!handle.ok) {
            return "error " + std::to_string(handle.code);
        }
        char buffer[64];
        const Result<std::uint16_t> got = os.read(handle.value, reinterpret_cast<std::uint8_t*>(buffer), 64);
        EXPECT_TRUE(os.close(handle.value).ok);
        return got.ok ? std::string(buffer, got.value) : "read error";
    }

    // Creates the path and writes text into it.
    bool create_with(const std::string& path, const std::string& text) {
        const Result<Handle> handle = os.create(dos(path), 0);
        if (!handle.ok) {
            return false;
        }
        const Result<std::uint16_t> put = os.write(
            handle.value, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint16_t>(text.size()));
        return os.close(handle.value).ok && put.ok && put.value == text.size();
    }

    TempDir temp;
    std::string root = temp / "c";
    PosixPlatform os{root.c_str()};
};

TEST_F(HostPaths, EverySpellingOfOnePathReachesTheFile) {
    const char* const spellings[] = {
        "C:\\SUB\\INNER.TXT",
        "c:\\sub\\inner.txt",
        "C:SUB\\INNER.TXT",
        "\\Sub\\Inner.txt",
        "SUB\\INNER.TXT",
        "C:/SUB/INNER.TXT",
        "C:\\\\SUB\\/INNER.TXT\\",  // empty components are ignored
        "C:\\.\\SUB\\.\\INNER.TXT",
        "C:\\SUB\\..\\SUB\\INNER.TXT",
        "C:\\..\\C\\SUB\\INNER.TXT",  // the parent of the root, then back
        "C:\\SUB\\INNER.TXT   ",    // blanks before the NUL are not part of the name
    };
    for (const char* path : spellings) {
        EXPECT_EQ(content(path), "inner") << path;
    }
    const std::string after_nul("C:\\SUB\\INNER.TXT \0\\MORE", 23);
    EXPECT_EQ(content(after_nul.c_str()), "inner");
}

TEST_F(HostPaths, DotDotReachesTheParentOfTheRoot) {
    EXPECT_EQ(content("C:\\..\\OUTSIDE.TXT"), "outside");
    EXPECT_EQ(content("../outside.txt"), "outside");
}

TEST_F(HostPaths, ExactNameWinsElseTheFirstCaseMatchInByteOrder) {
    write_file(root + "/ABC", "ABC");
    write_file(root + "/Abc", "Abc");
    write_file(root + "/abc", "abc");
    write_file(root + "/xy", "xy");
    write_file(root + "/xY", "xY");
    ::mkdir((root + "/dir").c_str(), 0755);
    ::mkdir((root + "/DIR").c_str(), 0755);
    write_file(root + "/dir/f", "dir/f");
    write_file(root + "/DIR/f", "DIR/f");
    write_file(root + "/\xE9t\xE9", "accented");
    struct Row {
        const char* path;
        const char* content;
    };
    const Row rows[] = {
        {"abc", "abc"},       // exact, though other case matches exist
        {"Abc", "Abc"},
        {"aBC", "ABC"},       // no exact name: ABC < Abc < abc
        {"XY", "xY"},         // "xY" < "xy": 59h before 79h
        {"Dir\\F", "DIR/f"},  // directories are chosen the same way
        {"dir\\F", "dir/f"},
        {"\xC9T\xC9", "error 2"},  // only ASCII letters have case
    };
    for (const Row& row : rows) {
        EXPECT_EQ(content(row.path), row.content) << row.path;
    }
}

TEST_F(HostPaths, CreateMakesTheEntryTheDeleteRemovedElseTheNameAsGiven) {
    write_file(root + "/report.txt", "old and longer");
    // An entry of the name in any case is there: create never opens it.
    EXPECT_EQ(os.create(dos("C:\\REPORT.TXT"), 0).code, 5);
    EXPECT_EQ(read_file(root + "/report.txt"), "old and longer");
    // After the delete of the same path, the very entry it removed, case kept.
    ASSERT_TRUE(os.remove(dos("C:\\REPORT.TXT")).ok);
    ASSERT_TRUE(create_with("C:\\REPORT.TXT", "new"));
    EXPECT_EQ(read_file(root + "/report.txt"), "new");
    EXPECT_FALSE(entry_exists(root + "/REPORT.TXT"));

    ASSERT_TRUE(create_with("C:\\SUB\\Fresh.Txt", "fresh"));
    EXPECT_EQ(read_file(root + "/Sub/Fresh.Txt"), "fresh");

    // Blanks inside, control characters and bytes of 80h and above are the
    // host name as they stand; only trailing blanks go.
    ASSERT_TRUE(create_with("MY FILE\x01\x82  ", "odd"));
    EXPECT_EQ(read_file(root + "/MY FILE\x01\x82"), "odd");
}

TEST_F(HostPaths, DeleteFindsTheNameIgnoringCase) {
    write_file(root + "/Old.Dat", "old");
    EXPECT_TRUE(os.remove(dos("C:\\OLD.DAT")).ok);
    EXPECT_FALSE(entry_exists(root + "/Old.Dat"));
    EXPECT_EQ(os.remove(dos("C:\\OLD.DAT")).code, 2);
}

// Lookups ignoring case answer "none" from what the last listing saw; the
// program's own creates and deletes keep that current, and a change by
// another process makes the next lookup list the directory again.
TEST_F(HostPaths, CaseLookupsStayRightAsTheDirectoryChanges) {
    for (int i = 0; i < 300; ++i) {
        write_file(root + "/pad" + std::to_string(i), "");
    }
    // Another process changes the directory. The pause puts the change in a
    // later clock tick than the program's last look, for hosts whose
    // directory times are coarse (a change in the same tick can go unseen
    // there until the next one).
    const auto by_another_process = [](const std::function<void()>& change) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const pid_t child = ::fork();
        if (child == 0) {
            change();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    };

    EXPECT_EQ(os.remove(dos("NEW1")).code, 2);  // lists the directory
    ASSERT_TRUE(create_with("New1", "one"));
    EXPECT_EQ(content("NEW1"), "one");  // the program's own create
    EXPECT_TRUE(os.remove(dos("new1")).ok);
    EXPECT_EQ(content("NEW1"), "error 2");  // its own delete
    ASSERT_TRUE(create_with("Mine", "mine"));

    by_another_process([&] { write_file(root + "/Theirs", "theirs"); });
    EXPECT_EQ(content("THEIRS"), "theirs");
    by_another_process([&] { ::rename((root + "/Theirs").c_str(), (root + "/Moved").c_str()); });
    EXPECT_EQ(content("THEIRS"), "error 2");
    EXPECT_EQ(content("MOVED"), "theirs");
    EXPECT_EQ(content("MINE"), "mine");

    // Another directory in the same place is listed afresh.
    by_another_process([&] {
        ::rename((root + "/Sub").c_str(), (root + "/OldSub").c_str());
        ::mkdir((root + "/Sub").c_str(), 0755);
        write_file(root + "/Sub/Other.txt", "other");
    });
    EXPECT_EQ(content("SUB\\OTHER.TXT"), "other");
    EXPECT_EQ(content("SUB\\INNER.TXT"), "error 2");
    EXPECT_EQ(content("OLDSUB\\INNER.TXT"), "inner");
}

TEST_F(HostPaths, FileInUseCannotBeDeletedOrCreatedOverByAnyName) {
    write_file(root + "/ARCH", "archive");
    ASSERT_EQ(::link((root + "/ARCH").c_str(), (root + "/LINK").c_str()), 0);
    ASSERT_EQ(::symlink("ARCH", (root + "/SYM").c_str()), 0);
    const Result<Handle> archive = os.open_read(dos("C:\\ARCH "));
    ASSERT_TRUE(archive.ok);

    const char* const names[] = {"C:\\ARCH", "c:\\arch", "C:\\SUB\\..\\ARCH", "C:\\..\\C\\ARCH", "LINK", "SYM"};
    for (const char* name : names) {
        EXPECT_EQ(os.create(dos(name), 0).code, 5) << name;
        EXPECT_EQ(os.remove(dos(name)).code, 5) << name;
    }
    EXPECT_EQ(read_file(root + "/ARCH"), "archive");
    EXPECT_TRUE(entry_exists(root + "/LINK") && entry_exists(root + "/SYM"));

    // The output file is protected the same way while it is open.
    const Result<Handle> out = os.create(dos("OUT"), 0);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(os.create(dos("out"), 0).code, 5);
    EXPECT_EQ(os.remove(dos("OUT")).code, 5);

    // Once closed, both may go.
    ASSERT_TRUE(os.close(archive.value).ok);
    ASSERT_TRUE(os.close(out.value).ok);
    EXPECT_TRUE(os.remove(dos("ARCH")).ok);
    EXPECT_TRUE(os.remove(dos("OUT")).ok);
}

TEST_F(HostPaths, RedirectedStandardFilesAreInUseToo) {
    write_file(root + "/ANSWERS", "NAME\n");
    const int input = ::open((root + "/ANSWERS").c_str(), O_RDONLY);
    const int output = ::open((root + "/LISTING").c_str(), O_WRONLY | O_CREAT, 0644);
    const int screen = ::open((root + "/LOG").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_TRUE(input >= 0 && output >= 0 && screen >= 0);
    PosixPlatform redirected(root.c_str(), input, output, screen);
    EXPECT_EQ(redirected.create(dos("answers"), 0).code, 5);
    EXPECT_EQ(redirected.remove(dos("LISTING")).code, 5);
    EXPECT_EQ(redirected.remove(dos("log")).code, 5);
    EXPECT_EQ(read_file(root + "/ANSWERS"), "NAME\n");
    EXPECT_TRUE(entry_exists(root + "/LOG"));
    for (const int fd : {input, output, screen}) ::close(fd);
}

}  // namespace
}  // namespace quillow
