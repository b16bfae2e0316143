// What one answer at the output prompt may change: the entry the user named
// and nothing else. The built binary extracts one fork over each kind of
// entry a POSIX disk can hold at the typed name; the screen and the exact
// entries of the directory before and after are compared.
#include "cli_common.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillow::test {
namespace {

const std::string HEADER_OFF = "MacBinary header on output off.\r\n";
const std::string WRITTEN = "File written\r\n";
const std::string FORK = "fork bytes";  // the one data fork of the archive

std::string prompt() { return "Extracting data fork of: notes\r\n" + PROMPT; }
std::string denied(const std::string& typed) {
    return "Error writing face file: C:\\" + typed + "\r\nAccess denied\r\n";
}

ArchiveInputSpec one_fork() {
    ArchiveInputSpec layout;
    EntryInput e;
    e.name = "notes";
    e.data.content = to_bytes(FORK);
    layout.entries = {e};
    return layout;
}

// Each entry of a directory as "name kind": a file with its content (the
// archive by name only), a link with its target, or the kind alone.
std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> out;
    for (const auto& item : std::filesystem::directory_iterator(directory)) {
        const std::string name = item.path().filename().string();
        const std::string path = item.path().string();
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) {
            out.push_back(name + " vanished");
            continue;
        }
        std::string kind;
        if (S_ISREG(status.st_mode)) {
            kind = name == "ARCH.SIT" ? "archive" : "file '" + read_file(path) + "'";
            if ((status.st_mode & 0222) == 0) kind += " read-only";
        } else if (S_ISLNK(status.st_mode)) {
            char target[256] = {};
            (void)!::readlink(path.c_str(), target, sizeof target - 1);
            kind = std::string("link -> ") + target;
        } else if (S_ISDIR(status.st_mode)) {
            kind = "directory";
        } else if (S_ISFIFO(status.st_mode)) {
            kind = "fifo";
        } else if (S_ISCHR(status.st_mode)) {
            kind = "char device";
        } else if (S_ISSOCK(status.st_mode)) {
            kind = "socket";
        }
        out.push_back(name + " " + kind);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A listening-free socket bound at path (it stays as an entry once closed).
bool make_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

struct Row {
    const char* shows;
    std::function<std::string(const TempDir&)> plant;  // makes the entry; "" or the reason to skip
    std::string typed;
    bool replaced;  // File written, else Access denied
    std::vector<std::string> before;
    std::vector<std::string> after;
};

std::string ok(bool made, const char* what) { return made ? "" : std::string("cannot make ") + what + ": " + std::strerror(errno); }

TEST(ReplaceTest, EachKindOfEntryAtTheTypedName) {
    const std::string archive = "ARCH.SIT archive";
    const std::string fork = "file '" + FORK + "'";
    const Row rows[] = {
        {"nothing there: a new file, the name as typed", [](const TempDir&) { return std::string(); }, "Out",
         true, {archive}, {"Out " + fork, archive}},
        {"a regular file is replaced",
         [](const TempDir& d) { d.write("out", "old content"); return std::string(); }, "out", true,
         {archive, "out file 'old content'"}, {archive, "out " + fork}},
        {"a file found ignoring case is replaced and keeps its case",
         [](const TempDir& d) { d.write("Out", "old"); return std::string(); }, "OUT", true,
         {"Out file 'old'", archive}, {"Out " + fork, archive}},
        {"a read-only file is refused",
         [](const TempDir& d) { d.write("out", "keep"); return ok(::chmod(d.file("out").c_str(), 0444) == 0, "read-only file"); },
         "out", false, {archive, "out file 'keep' read-only"}, {archive, "out file 'keep' read-only"}},
        {"a link to a file: the link goes, its file stays",
         [](const TempDir& d) {
             d.write("victim", "theirs");
             return ok(::symlink("victim", d.file("out").c_str()) == 0, "link");
         },
         "out", true, {archive, "out link -> victim", "victim file 'theirs'"},
         {archive, "out " + fork, "victim file 'theirs'"}},
        {"a link to a read-only file: the link goes, its file stays",
         [](const TempDir& d) {
             d.write("locked", "theirs");
             return ok(::chmod(d.file("locked").c_str(), 0444) == 0 && ::symlink("locked", d.file("out").c_str()) == 0,
                       "link");
         },
         "out", true, {archive, "locked file 'theirs' read-only", "out link -> locked"},
         {archive, "locked file 'theirs' read-only", "out " + fork}},
        {"a link to the open archive is refused",
         [](const TempDir& d) { return ok(::symlink("ARCH.SIT", d.file("out").c_str()) == 0, "link"); }, "out", false,
         {archive, "out link -> ARCH.SIT"}, {archive, "out link -> ARCH.SIT"}},
        {"a link to a missing target: the link goes, no target is made",
         [](const TempDir& d) { return ok(::symlink("missing", d.file("out").c_str()) == 0, "link"); }, "out", true,
         {archive, "out link -> missing"}, {archive, "out " + fork}},
        {"a link to a directory: the link goes, the directory stays",
         [](const TempDir& d) {
             return ok(::mkdir(d.file("folder").c_str(), 0755) == 0 && ::symlink("folder", d.file("out").c_str()) == 0,
                       "link");
         },
         "out", true, {archive, "folder directory", "out link -> folder"}, {archive, "folder directory", "out " + fork}},
        {"a FIFO is refused", [](const TempDir& d) { return ok(::mkfifo(d.file("out").c_str(), 0666) == 0, "FIFO"); },
         "out", false, {archive, "out fifo"}, {archive, "out fifo"}},
        {"a character device is refused",
         [](const TempDir& d) {
             return ok(::mknod(d.file("out").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0, "character device (mknod)");
         },
         "out", false, {archive, "out char device"}, {archive, "out char device"}},
        {"a socket is refused", [](const TempDir& d) { return ok(make_socket(d.file("out")), "socket"); }, "out", false,
         {archive, "out socket"}, {archive, "out socket"}},
        {"a directory is refused",
         [](const TempDir& d) { return ok(::mkdir(d.file("out").c_str(), 0755) == 0, "directory"); }, "out", false,
         {archive, "out directory"}, {archive, "out directory"}},
        {"of a case-twin pair only the one typed is replaced",
         [](const TempDir& d) { d.write("notes", "lower"); d.write("NOTES", "upper"); return std::string(); },
         "notes", true, {"ARCH.SIT archive", "NOTES file 'upper'", "notes file 'lower'"},
         {"ARCH.SIT archive", "NOTES file 'upper'", "notes " + fork}},
        {"of a case-twin pair, the other spelling is the other file",
         [](const TempDir& d) { d.write("notes", "lower"); d.write("NOTES", "upper"); return std::string(); },
         "NOTES", true, {"ARCH.SIT archive", "NOTES file 'upper'", "notes file 'lower'"},
         {"ARCH.SIT archive", "NOTES " + fork, "notes file 'lower'"}},
        {"a file beside the archive that differs only in case is replaced, not refused",
         [](const TempDir& d) { d.write("arch.sit", "unrelated"); return std::string(); }, "arch.sit", true,
         {archive, "arch.sit file 'unrelated'"}, {archive, "arch.sit " + fork}},
    };
    const Bytes archive_bytes = build_archive(one_fork());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        TempDir dir;
        dir.write("ARCH.SIT", archive_bytes);
        if (const std::string reason = row.plant(dir); !reason.empty()) {
            std::printf("[  SKIPPED ] row \"%s\": %s\n", row.shows, reason.c_str());
            continue;
        }
        ASSERT_EQ(entries(dir.path()), sorted(row.before));
        const RunResult r = run_in(dir, {"/-", "E", "ARCH"}, row.typed + "\n");
        EXPECT_EQ(screen_body(r), HEADER_OFF + using_line("C:\\ARCH.SIT") + prompt() +
                                      (row.replaced ? WRITTEN : denied(row.typed)));
        EXPECT_EQ(entries(dir.path()), sorted(row.after));
        EXPECT_EQ(read_bytes(dir.file("ARCH.SIT")), archive_bytes);
    }
}

// A device reached through `..` from the start directory (the probe's
// `../../../dev/null`), here one made beside it, so no test ever risks the
// host's own.
TEST(ReplaceTest, DeviceReachedThroughDotDotIsRefusedAndKept) {
    TempDir dir;
    ::mkdir(dir.file("c").c_str(), 0755);
    ::mkdir(dir.file("dev").c_str(), 0755);
    if (::mknod(dir.file("dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "mknod not permitted here: " << std::strerror(errno);
    }
    write_file(dir.file("c/ARCH.SIT"), as_string(build_archive(one_fork())));
    RunOptions options;
    options.args = {"/-", "E", "ARCH"};
    options.input = "..\\dev\\null\n";
    const RunResult r = run_program(BINARY, dir.file("c"), options);
    EXPECT_EQ(screen_body(r), HEADER_OFF + using_line("C:\\ARCH.SIT") + prompt() +
                                  denied("..\\dev\\null"));
    struct stat status;
    ASSERT_EQ(::lstat(dir.file("dev/null").c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

}  // namespace
}  // namespace quillow::test
