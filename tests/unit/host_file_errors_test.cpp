// The error table of the host's file services, each condition produced for
// real on files in a fresh directory.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "platform/posix/host_signals.h"
#include "support/temp_dir.h"

namespace quillow {
namespace {

using test::dos;
using test::read_file;
using test::TempDir;
using test::write_file;

// Makes file requests fail on a real directory tree and checks the code that PosixPlatform returns
// for each condition. The fixture builds the tree that the platform serves as drive C:, and a
// table runs the plain open, create and remove cases through one helper. Conditions that change
// the whole process, such as resource limits, ignored signals or another user id, are set up in a
// forked child, which sends its codes back through a pipe for the parent to compare. Tests on
// standard handles build their own platform from chosen descriptors.
enum class Request { open, create, remove };

// The code a request fails with, or 0 when it succeeds (a handle it opened is closed).
ResultCode code_of(PosixPlatform& os, Request request, const std::string& path) {
    Result<Handle> handle{};
    switch (request) {
    case Request::open:
        handle = os.open_read(dos(path));
        break;
    case Request::create:
        handle = os.create(dos(path), 0);
        break;
    case Request::remove:
        // A remove yields no handle, so it returns here and skips the close below.
        return os.remove(dos(path)).code;
    }
    // A handle left open would keep its file in use, and later requests on that file could then
    // fail for the wrong reason.
    if (handle.ok) {
        (void)os.close(handle.value);
    }
    return handle.code;
}

// Runs body in a forked child (for process-wide limits and signals) and
// returns the codes it reports.
std::vector<ResultCode> codes_from_child(const std::function<std::vector<ResultCode>()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const std::vector<ResultCode> codes = body();
        // The codes cross as raw bytes, and the child exits with 0 only if one write took them
        // all. Leaving through _exit keeps the child from returning into the test and running the
        // rest of the suite a second time.
        const auto bytes = static_cast<ssize_t>(codes.size() * sizeof(ResultCode));
        ::_exit(::write(channel[1], codes.data(), static_cast<size_t>(bytes)) == bytes ? 0 : 1);
    }
    ::close(channel[1]);
    std::vector<ResultCode> codes;
    ResultCode code;
    // The parent has closed its own copy of the write end, so this read reports the end once the
    // child is gone. With that copy open the loop would wait forever.
    while (::read(channel[0], &code, sizeof code) == sizeof code) {
        codes.push_back(code);
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal fails the test here, even if the codes it sent look right. The
    // wait comes after the reading, so a child with much to write is not left blocked on a full
    // pipe.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return codes;
}

class HostFileErrors : public ::testing::Test {
protected:
    // The members are built before this runs, so the platform is constructed with a root that does
    // not exist yet.
    void SetUp() override {
        ::mkdir(root.c_str(), 0755);
        write_file(root + "/FILE", "file");
        write_file(root + "/RO", "read-only");
        ::chmod((root + "/RO").c_str(), 0444);
        ::mkdir((root + "/SUB").c_str(), 0755);
    }

    // The order of these three matters: root is made from temp, and os from root.
    TempDir temp;
    std::string root = temp / "c";
    PosixPlatform os{root.c_str()};
};

TEST_F(HostFileErrors, EachConditionGivesItsCode) {
    // 300 characters exceed the 255 that common host file systems allow for one name. The long
    // path goes the other way: its parts have two characters each, and only the total of 6000 is
    // too much.
    const std::string long_name(300, 'a');
    std::string long_path;
    while (long_path.size() < 6000) {
        long_path += "ab\\";
    }
    struct Row {
        const char* shows;
        Request request;
        std::string path;
        ResultCode code;
    };
    // A missing last name gives 2, but a missing or unusable directory before it gives 3. The
    // drive is judged first, so A:\NODIR\X gives 15 and not 3. On POSIX a delete needs write
    // permission on the directory, not on the file, so the 5 for deleting RO has to come from the
    // platform itself.
    const Row rows[] = {
        {"missing file", Request::open, "C:\\NOFILE", 2},
        {"missing file", Request::remove, "C:\\NOFILE", 2},
        {"missing directory", Request::open, "C:\\NODIR\\X", 3},
        {"missing directory", Request::create, "C:\\NODIR\\X", 3},
        {"missing directory", Request::remove, "C:\\NODIR\\X", 3},
        {"file used as a directory", Request::open, "C:\\FILE\\X", 3},
        {"file used as a directory", Request::create, "C:\\FILE\\X", 3},
        {"component too long", Request::open, "C:\\" + long_name, 3},
        {"component too long", Request::create, "C:\\" + long_name, 3},
        {"path too long for the host", Request::open, "C:\\" + long_path + "X", 3},
        {"directory opened", Request::open, "C:\\SUB", 5},
        {"root opened", Request::open, "C:\\", 5},
        {"directory created over", Request::create, "C:\\SUB", 5},
        {"directory deleted", Request::remove, "C:\\SUB", 5},
        {"read-only file deleted", Request::remove, "C:\\RO", 5},
        {"read-only file created over", Request::create, "C:\\RO", 5},
        {"drive A:", Request::open, "A:\\FILE", 15},
        {"drive D:", Request::create, "D:FILE", 15},
        {"drive d:", Request::remove, "d:\\FILE", 15},
        {"drive A: before a missing path", Request::open, "A:\\NODIR\\X", 15},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(code_of(os, row.request, row.path), row.code) << row.shows << ": " << row.path;
    }
    // Nothing refused was touched.
    EXPECT_EQ(read_file(root + "/RO"), "read-only");
    EXPECT_EQ(read_file(root + "/FILE"), "file");
    EXPECT_FALSE(test::entry_exists(root + "/" + long_name));
}

TEST_F(HostFileErrors, ReadOnlyFileCanStillBeRead) {
    const Result<Handle> handle = os.open_read(dos("C:\\RO"));
    ASSERT_TRUE(handle.ok);
    // The buffer is larger than the nine bytes of the file, so the count returned is what marks
    // the end of the text.
    std::uint8_t buffer[16];
    const Result<std::uint16_t> got = os.read(handle.value, buffer, sizeof buffer);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got.value), "read-only");
    EXPECT_TRUE(os.close(handle.value).ok);
}

TEST_F(HostFileErrors, BadHandlesGiveCode6) {
    std::uint8_t byte = 0;
    // Both handles are valid here, so the first two refusals are about direction alone.
    const Result<Handle> reading = os.open_read(dos("FILE"));
    const Result<Handle> writing = os.create(dos("NEW"), 0);
    ASSERT_TRUE(reading.ok && writing.ok);
    // The host refuses these itself: wrong direction for the descriptor.
    EXPECT_EQ(os.write(reading.value, &byte, 1).code, 6);
    EXPECT_EQ(os.read(writing.value, &byte, 1).code, 6);
    ASSERT_TRUE(os.close(reading.value).ok);
    ASSERT_TRUE(os.close(writing.value).ok);

    // A handle closed, or never opened by the program.
    for (const Handle handle : {reading.value, Handle{2}, Handle{77}, Handle{-1}}) {
        // All four operations must refuse the same way. For the handle closed above, this includes
        // a second close, which gives 6 and not success.
        EXPECT_EQ(os.read(handle, &byte, 1).code, 6) << handle;
        EXPECT_EQ(os.write(handle, &byte, 1).code, 6) << handle;
        EXPECT_EQ(os.seek(handle, SeekOrigin::start, 0).code, 6) << handle;
        EXPECT_EQ(os.close(handle).code, 6) << handle;
    }
}

TEST_F(HostFileErrors, ClosedStandardDescriptorsGiveCode6) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);  // both numbers now name nothing
    // Constructing a platform on dead descriptors is accepted; the error appears only when a
    // handle is used. A descriptor opened in between could be given one of these numbers again and
    // spoil the test.
    PosixPlatform closed(root.c_str(), fds[0], fds[1], -1);
    std::uint8_t buffer[81];
    EXPECT_EQ(closed.read(STDIN_HANDLE, buffer, sizeof buffer).code, 6);
    EXPECT_EQ(closed.write(STDOUT_HANDLE, buffer, 1).code, 6);
}

TEST_F(HostFileErrors, StandardInputThatIsADirectoryGivesCode5) {
    // The host lets a directory be opened for reading, so the refusal comes from the read and not
    // from this open.
    const int directory = ::open(root.c_str(), O_RDONLY);
    ASSERT_GE(directory, 0);
    PosixPlatform odd(root.c_str(), directory, 1, -1);
    std::uint8_t buffer[81];
    EXPECT_EQ(odd.read(STDIN_HANDLE, buffer, sizeof buffer).code, 5);
    ::close(directory);
}

TEST_F(HostFileErrors, SeekBeforeTheStartIsAGeneralFailure) {
    const Result<Handle> handle = os.open_read(dos("FILE"));
    ASSERT_TRUE(handle.ok);
    // This fixes the position at 0, so that the next step of -1 certainly lands before the start.
    EXPECT_EQ(os.seek(handle.value, SeekOrigin::start, 0).value, 0u);
    EXPECT_EQ(os.seek(handle.value, SeekOrigin::current, 0xFFFFFFFFu).code, 31);  // -1 from 0
    EXPECT_TRUE(os.close(handle.value).ok);
}

TEST_F(HostFileErrors, NoFreeDescriptorGivesCode4) {
    const std::string path = root;
    const std::vector<ResultCode> codes = codes_from_child([&] {
        PosixPlatform child(path.c_str());
        // Opening and closing at once finds the lowest free number. It is done after the platform
        // is built, so that descriptors the platform may hold are already counted.
        const int lowest_free = ::open("/dev/null", O_RDONLY);
        ::close(lowest_free);
        // The limit is one more than the highest number allowed. If 5 is the lowest free number, a
        // limit of 5 leaves 0 to 4, all taken, and the next open fails. The pipe to the parent is
        // already open and still works.
        const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        return std::vector<ResultCode>{
            child.open_read(dos("FILE")).code,
            child.create(dos("NEW"), 0).code,
            child.open_read(dos("file")).code,  // the case search needs a descriptor too
        };
    });
    EXPECT_EQ(codes, (std::vector<ResultCode>{4, 4, 4}));
}

TEST_F(HostFileErrors, FullHandleTableGivesCode4) {
    std::vector<Handle> handles;
    Result<Handle> handle{};
    // The failing result stays in handle for the checks below. The cap of 100 ends the loop if no
    // open is ever refused.
    for (int i = 0; i < 100 && (handle = os.open_read(dos("FILE"))).ok; ++i) {
        handles.push_back(handle.value);
    }
    EXPECT_FALSE(handle.ok);
    EXPECT_EQ(handle.code, 4);
    EXPECT_GE(handles.size(), 20u);  // more than a DOS machine's default
    for (const Handle h : handles) {
        EXPECT_TRUE(os.close(h).ok);
    }
    // Closing must give the table entries back, or this open would fail with 4 as well.
    EXPECT_TRUE(os.open_read(dos("FILE")).ok);
}

TEST_F(HostFileErrors, ClosedPipeGivesCode5) {
    const std::string path = root;
    const std::vector<ResultCode> codes = codes_from_child([&] {
        // By default, writing to a pipe that nobody reads kills the process with SIGPIPE. With the
        // signal ignored the write returns an error, which becomes the code.
        ignore_write_signals();
        int fds[2];
        if (::pipe(fds) != 0) {
            return std::vector<ResultCode>{};
        }
        ::close(fds[0]);
        PosixPlatform child(path.c_str(), 0, fds[1], -1);
        const std::uint8_t line[] = "line\r\n";
        return std::vector<ResultCode>{child.write(STDOUT_HANDLE, line, 6).code};
    });
    EXPECT_EQ(codes, (std::vector<ResultCode>{5}));
}

TEST_F(HostFileErrors, FileSizeLimitShortensThenRefusesWithCode14) {
    const std::string path = root;
    const std::vector<ResultCode> codes = codes_from_child([&] {
        // Going over the file size limit raises SIGXFSZ, which would end the child before it could
        // report.
        ignore_write_signals();
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        PosixPlatform child(path.c_str());
        const Result<Handle> out = child.create(dos("OUT"), 0);
        const std::uint8_t chunk[512] = {};
        // 512 bytes are offered with room for 100, so this write succeeds with a count of 100. The
        // second finds no room at all and fails.
        const Result<std::uint16_t> first = child.write(out.value, chunk, sizeof chunk);
        const Result<std::uint16_t> second = child.write(out.value, chunk, sizeof chunk);
        (void)child.close(out.value);
        // The byte count of the first write travels as if it were a code, since the pipe carries
        // nothing else.
        return std::vector<ResultCode>{static_cast<ResultCode>(first.value), second.code};
    });
    // What fits is written and counted; the runtime turns the short count into 14.
    EXPECT_EQ(codes, (std::vector<ResultCode>{100, 14}));
    EXPECT_EQ(read_file(root + "/OUT").size(), 100u);
}

// A folder others may write into and search but not list (mode 0311, as
// a drop box): files are made, replaced and deleted there by their exact
// names, on every build, the ones without a way to open a folder for search
// alone included.
TEST_F(HostFileErrors, WriteAndSearchWithoutReadIsEnoughForExactNames) {
    ::chmod(temp.path().c_str(), 0755);
    ::mkdir((root + "/DROP").c_str(), 0755);
    // OLD is written before the folder's mode drops to 0311. Under the superuser, the folder then
    // goes to user 65534, whom the child becomes, so that the owner's write and search bits apply.
    // For an ordinary user the chown fails and is ignored, as the folder is already that user's
    // own.
    write_file(root + "/DROP/OLD", "old");
    (void)!::chown((root + "/DROP").c_str(), 65534, 65534);
    (void)!::chown((root + "/DROP/OLD").c_str(), 65534, 65534);
    ::chmod((root + "/DROP").c_str(), 0311);
    const std::string path = root;
    const std::vector<ResultCode> codes = codes_from_child([&] {
        // The group has to change first: once the user id is given up, the process may no longer
        // set it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return std::vector<ResultCode>{-100};
        }
        PosixPlatform child(path.c_str());
        const std::uint8_t text[] = "new";
        const Result<Handle> made = child.create(dos("drop\\NEW"), 0);  // the folder found ignoring case
        // If the create failed, its code stands in for both the write and the close, so the
        // comparison shows the cause.
        const ResultCode wrote = made.ok ? child.write(made.value, text, 3).code : made.code;
        const ResultCode closed = made.ok ? child.close(made.value).code : made.code;
        const ResultCode removed = child.remove(dos("DROP\\OLD")).code;
        const Result<Handle> again = child.create(dos("DROP\\OLD"), 0);  // the entry the delete removed
        if (again.ok) (void)child.close(again.value);
        return std::vector<ResultCode>{wrote, closed, removed, again.code,
                                       child.remove(dos("DROP\\new")).code};  // no listing: no case match
    });
    if (codes == std::vector<ResultCode>{-100}) {
        GTEST_SKIP() << "cannot change to an ordinary user here";
    }
    EXPECT_EQ(codes, (std::vector<ResultCode>{0, 0, 0, 0, 2}));
    ::chmod((root + "/DROP").c_str(), 0755);
    EXPECT_EQ(read_file(root + "/DROP/NEW"), "new");
    // OLD was deleted and made again without a write, so its former text must be gone.
    EXPECT_EQ(read_file(root + "/DROP/OLD"), "");
}

TEST_F(HostFileErrors, RefusedPermissionGivesCode5) {
    ::chmod(temp.path().c_str(), 0755);
    ::mkdir((root + "/LOCKED").c_str(), 0755);
    write_file(root + "/LOCKED/OLD", "old");
    ::chmod((root + "/LOCKED").c_str(), 0555);
    const std::string path = root;
    const std::vector<ResultCode> codes = codes_from_child([&] {
        // The superuser is refused nothing: take an ordinary user's place.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return std::vector<ResultCode>{-100};
        }
        PosixPlatform child(path.c_str());
        // The first two requests need write permission on LOCKED, which mode 0555 denies even to
        // its owner.
        return std::vector<ResultCode>{
            code_of(child, Request::create, "LOCKED\\NEW"),
            code_of(child, Request::remove, "LOCKED\\OLD"),
            code_of(child, Request::create, "FILE"),  // root's file, mode 644
        };
    });
    if (codes == std::vector<ResultCode>{-100}) {
        GTEST_SKIP() << "cannot change to an ordinary user here";
    }
    EXPECT_EQ(codes, (std::vector<ResultCode>{5, 5, 5}));
    EXPECT_EQ(read_file(root + "/LOCKED/OLD"), "old");
}

}  // namespace
}  // namespace quillow
