// What one answer at the output prompt may change: the entry the user named
// and nothing else. The built binary extracts one fork over each kind of
// entry a disk can hold at the typed name; the entries are made, and the
// directory listed before and after, from the host's side (under Wine: the
// host folder behind the Windows one), so a link is seen as a link.
#include "cli_common.h"

#include "support/host_shell.h"

namespace quillow::test {
namespace {

const std::string HEADER_OFF = "MacBinary header on output off.\r\n";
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

// Each entry of a directory as "name kind", sorted: a file with its content
// (the archive by name only) and "read-only" when no one may write it, a
// link with its target, or the kind alone.
const char* const LIST_ENTRIES = R"sh(for f in * .[!.]* ..?*; do
  [ -e "$f" ] || [ -L "$f" ] || continue
  if [ -L "$f" ]; then echo "$f link -> $(readlink "$f")"
  elif [ -d "$f" ]; then echo "$f directory"
  elif [ -p "$f" ]; then echo "$f fifo"
  elif [ -c "$f" ]; then echo "$f char device"
  elif [ -S "$f" ]; then echo "$f socket"
  elif [ "$f" = ARCH.SIT ]; then echo "$f archive"
  else
    case $(ls -ld "$f" | cut -c1-10) in *w*) ro="" ;; *) ro=" read-only" ;; esac
    echo "$f file '$(cat "$f")'$ro"
  fi
done | LC_ALL=C sort)sh";

std::vector<std::string> entries(const TempDir& dir) {
    const HostShellResult listed = host_shell(dir.path(), LIST_ENTRIES);
    EXPECT_TRUE(listed.ran && listed.status == 0) << listed.output;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = listed.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(listed.output.substr(start, end - start));
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A plant that ends with this status could not make its entry here (no
// privilege, no tool): the row is skipped with what it printed.
constexpr int CANNOT_MAKE = 77;

enum class Answer : std::uint8_t { replaced, refused };

struct Row {
    const char* shows;
    const char* plant;  // a shell script run in the directory beside the archive
    std::string typed;
    std::vector<std::string> before;
    std::vector<std::string> replaced;  // the directory after "File written"
    Answer posix;
    Answer windows;  // under Wine: host links cannot be deleted alone, so are refused (see the platform)
};

TEST(ReplaceTest, EachKindOfEntryAtTheTypedName) {
    if (const std::string missing = host_shell_missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string archive = "ARCH.SIT archive";
    const std::string fork = "file '" + FORK + "'";
    constexpr Answer REPLACED = Answer::replaced, REFUSED = Answer::refused;
    const Row rows[] = {
        {"nothing there: a new file, the name as typed", "", "Out", {archive}, {"Out " + fork, archive}, REPLACED,
         REPLACED},
        {"a regular file is replaced", "printf 'old content' >out", "out", {archive, "out file 'old content'"},
         {archive, "out " + fork}, REPLACED, REPLACED},
        {"a file found ignoring case is replaced and keeps its case", "printf old >Out", "OUT",
         {"Out file 'old'", archive}, {"Out " + fork, archive}, REPLACED, REPLACED},
        {"a read-only file is refused", "printf keep >out && chmod 0444 out", "out",
         {archive, "out file 'keep' read-only"}, {}, REFUSED, REFUSED},
        {"a link to a file: the link goes, its file stays", "printf theirs >victim && ln -s victim out", "out",
         {archive, "out link -> victim", "victim file 'theirs'"}, {archive, "out " + fork, "victim file 'theirs'"},
         REPLACED, REFUSED},
        {"a link to a read-only file: the link goes, its file stays",
         "printf theirs >locked && chmod 0444 locked && ln -s locked out", "out",
         {archive, "locked file 'theirs' read-only", "out link -> locked"},
         {archive, "locked file 'theirs' read-only", "out " + fork}, REPLACED, REFUSED},
        {"a link to the open archive is refused", "ln -s ARCH.SIT out", "out", {archive, "out link -> ARCH.SIT"}, {},
         REFUSED, REFUSED},
        {"a link to a missing target: the link goes, no target is made", "ln -s missing out", "out",
         {archive, "out link -> missing"}, {archive, "out " + fork}, REPLACED, REFUSED},
        {"a link to a directory: the link goes, the directory stays", "mkdir folder && ln -s folder out", "out",
         {archive, "folder directory", "out link -> folder"}, {archive, "folder directory", "out " + fork}, REPLACED,
         REFUSED},
        {"a FIFO is refused", "mkfifo out", "out", {archive, "out fifo"}, {}, REFUSED, REFUSED},
        {"a character device is refused", "mknod out c 1 3 2>&1 || exit 77", "out", {archive, "out char device"}, {},
         REFUSED, REFUSED},
        {"a socket is refused",
         "perl -MSocket -e 'socket(S, PF_UNIX, SOCK_STREAM, 0) && bind(S, pack_sockaddr_un(\"out\")) or exit 1' "
         "2>&1 || exit 77",
         "out", {archive, "out socket"}, {}, REFUSED, REFUSED},
        {"a directory is refused", "mkdir out", "out", {archive, "out directory"}, {}, REFUSED, REFUSED},
        {"of a case-twin pair only the one typed is replaced", "printf lower >notes && printf upper >NOTES", "notes",
         {archive, "NOTES file 'upper'", "notes file 'lower'"}, {archive, "NOTES file 'upper'", "notes " + fork},
         REPLACED, REFUSED},
        {"of a case-twin pair, the other spelling is the other file", "printf lower >notes && printf upper >NOTES",
         "NOTES", {archive, "NOTES file 'upper'", "notes file 'lower'"},
         {archive, "NOTES " + fork, "notes file 'lower'"}, REPLACED, REFUSED},
        {"a file beside the archive that differs only in case is replaced, not refused",
         "printf unrelated >arch.sit", "arch.sit", {archive, "arch.sit file 'unrelated'"},
         {archive, "arch.sit " + fork}, REPLACED, REFUSED},
        // Windows' devices, wherever the name points; plain names elsewhere.
        {"the console's name", "", "CON", {archive}, {"CON " + fork, archive}, REPLACED, REFUSED},
        {"the console's output's name", "", "CONOUT$", {archive}, {"CONOUT$ " + fork, archive}, REPLACED, REFUSED},
        {"the null device's name, with an extension", "", "nul.txt", {archive}, {archive, "nul.txt " + fork},
         REPLACED, REFUSED},
        {"a serial port's name", "", "COM1", {archive}, {"COM1 " + fork, archive}, REPLACED, REFUSED},
    };
#ifdef _WIN32
    constexpr bool ON_WINDOWS = true;
#else
    constexpr bool ON_WINDOWS = false;
#endif
    const Bytes archive_bytes = build_archive(one_fork());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        TempDir dir;
        const HostSideCleanup cleanup(dir.path());
        dir.write("ARCH.SIT", archive_bytes);
        const HostShellResult planted = host_shell(dir.path(), row.plant);
        if (planted.ran && planted.status == CANNOT_MAKE) {
            std::printf("[  SKIPPED ] row \"%s\": cannot make it here: %s\n", row.shows, planted.output.c_str());
            continue;
        }
        ASSERT_TRUE(planted.ran && planted.status == 0) << planted.output;
        ASSERT_EQ(entries(dir), sorted(row.before));
        const Answer expected = ON_WINDOWS ? row.windows : row.posix;
        const RunResult r = run_in(dir, {"/-", "E", "ARCH"}, row.typed + "\n");
        EXPECT_EQ(screen_body(r), HEADER_OFF + using_line("C:\\ARCH.SIT") + prompt() +
                                      (expected == Answer::replaced ? WRITTEN : denied(row.typed)));
        EXPECT_EQ(entries(dir), sorted(expected == Answer::replaced ? row.replaced : row.before));
        EXPECT_EQ(read_bytes(dir.file("ARCH.SIT")), archive_bytes);
    }
}

// A device reached through `..` from the start directory (the probe's
// `../../../dev/null`), here one made beside it, so no test ever risks the
// host's own.
TEST(ReplaceTest, DeviceReachedThroughDotDotIsRefusedAndKept) {
    if (const std::string missing = host_shell_missing(); !missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    const HostSideCleanup cleanup(dir.path());
    const HostShellResult made = host_shell(dir.path(), "mkdir c dev && mknod dev/null c 1 3 2>&1");
    if (!made.ran || made.status != 0) GTEST_SKIP() << "mknod not permitted here: " << made.output;
    dir.write("c/ARCH.SIT", build_archive(one_fork()));
    RunOptions options;
    options.args = {"/-", "E", "ARCH"};
    options.input = "..\\dev\\null\n";
    const RunResult r = run_program(BINARY, dir.file("c"), options);
    EXPECT_EQ(screen_body(r), HEADER_OFF + using_line("C:\\ARCH.SIT") + prompt() + denied("..\\dev\\null"));
    EXPECT_EQ(host_shell(dir.path(), "[ -c dev/null ] && echo device").output, "device\n");
}

#ifndef _WIN32  // a POSIX shell's redirections (Windows: windows_platform_test)
// The files behind standard input, standard output and the screen are the
// program's while it runs: typed at the prompt, each is refused and keeps
// what it holds.
TEST(ReplaceTest, TheStandardFilesAreRefused) {
    const struct {
        const char* name;
        const char* redirection;
    } rows[] = {{"names.txt", "<names.txt"}, {"list.txt", ">list.txt"}, {"log.txt", "2>log.txt"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("ARCH.SIT", build_archive(one_fork()));
        dir.write("names.txt", std::string(row.name) + "\n");
        // The row's redirection last: it takes the place of the one before it.
        const std::string script =
            target_shell_command(BINARY) + " /- E ARCH <names.txt >out.txt 2>screen.txt " + row.redirection;
        ASSERT_EQ(host_shell(dir.path(), script).status, 0);
        const std::string screen = dir.read(std::string(row.name) == "log.txt" ? "log.txt" : "screen.txt");
        EXPECT_EQ(screen, BANNER + HEADER_OFF + using_line("C:\\ARCH.SIT") + prompt() + denied(row.name) + CLOSING);
        EXPECT_EQ(dir.read("names.txt"), std::string(row.name) + "\n");
    }
}
#endif

}  // namespace
}  // namespace quillow::test
