// A real full disk: a small tmpfs, mounted in a private mount namespace,
// holds the archive and the outputs; its first fork is larger than the room
// left. The built binary (reserved gathered writes) must show the same
// screen and leave the same bytes as the direct mapping of one host call
// per request, and hold no room past the end of any file afterwards.
// Mount namespaces are Linux's own: on other hosts, and in the build with
// POSIX.1-2008 calls alone, the test reports itself skipped.
#include <gtest/gtest.h>

#if defined(__linux__) && !defined(QUILLOW_POSIX_ONLY)
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/posix_file_calls.h"
#include "support/archive_builder.h"
#include "support/in_process.h"
#include "support/run_program.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"
#define QUILLOW_PRIVATE_MOUNTS 1
#endif

namespace quillow::test {
namespace {

#ifndef QUILLOW_PRIVATE_MOUNTS
TEST(FullDisk, SameScreenAndBytesAsTheDirectMappingAndNoRoomLeftReserved) {
    GTEST_SKIP() << "a private tmpfs needs Linux's unshare and mount, which this build does not use";
}
#else

constexpr int SKIPPED = 77;
const char* const DISK_SIZE = "size=4m";
const std::string INPUT = "small\nbig\n";

// The first output fits, with room reserved past its end while it is
// written; the second (2.2 MB) outgrows the room the archive leaves, past
// the first reservation step.
Bytes full_disk_archive() {
    ArchiveInputSpec layout;
    EntryInput big;
    big.name = "Big";
    big.data = {random_bytes(2200000, 7), 0};
    EntryInput small;
    small.name = "Small";
    small.rsrc = {sample_text(90000, 8), 2};
    layout.entries = {small, big};
    return build_archive(layout);
}

// The screen, standard output, every file's length, blocks and bytes, and
// the disk's free blocks: all that one run leaves for anyone to see.
std::string describe(const std::string& disk, const std::string& screen, const std::string& output) {
    std::string text = screen + "\n--\n" + output + "\n--\n";
    for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        struct stat status;
        ::stat(entry.path().c_str(), &status);
        const std::string bytes = read_file(entry.path());
        text += entry.path().filename().string() + " " + std::to_string(bytes.size()) + " bytes, " +
                std::to_string(status.st_blocks) + " blocks, #" + std::to_string(std::hash<std::string>{}(bytes)) +
                "\n";
    }
    struct statvfs disk_status;
    ::statvfs(disk.c_str(), &disk_status);
    return text + "free blocks: " + std::to_string(disk_status.f_bfree) + "\n";
}

void empty(const std::string& disk) {
    for (const auto& entry : std::filesystem::directory_iterator(disk)) std::filesystem::remove(entry.path());
}

// In a child: its own mount namespace, a tmpfs, both runs; what each saw
// goes to a file outside the tmpfs.
int runs_on_a_small_disk(const std::string& outside, const std::string& disk) {
    auto skip = [&](const char* what) {
        write_file(outside + "/skipped", std::string(what) + ": " + std::strerror(errno));
        return SKIPPED;
    };
    if (::unshare(CLONE_NEWNS) != 0) return skip("unshare -m");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return skip("private mounts");
    if (::mount("quillow-full-disk", disk.c_str(), "tmpfs", 0, DISK_SIZE) != 0) return skip("mount tmpfs");
    const std::string archive = read_file(outside + "/ARCH.SIT");

    write_file(disk + "/ARCH.SIT", archive);
    const InProcessResult direct =
        run_in_process(disk, "E ARCH.SIT", INPUT, {}, {&posix_file_calls(), FileMapping::direct});
    write_file(outside + "/direct", describe(disk, direct.screen, direct.output));
    empty(disk);

    write_file(disk + "/ARCH.SIT", archive);
    RunOptions options;
    options.args = {"E", "ARCH.SIT"};
    options.input = INPUT;
    const RunResult program = run_program(QUILLOW_BINARY, disk, options);
    write_file(outside + "/program", describe(disk, program.screen, program.output));
    empty(disk);
    ::umount2(disk.c_str(), MNT_DETACH);
    return 0;
}

TEST(FullDisk, SameScreenAndBytesAsTheDirectMappingAndNoRoomLeftReserved) {
    TempDir temp;
    const std::string disk = temp.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    temp.write("ARCH.SIT", full_disk_archive());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(runs_on_a_small_disk(temp.path(), disk));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == SKIPPED) {
        GTEST_SKIP() << "no private mount namespace here (" << temp.read("skipped") << ")";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string direct = temp.read("direct");
    EXPECT_NE(direct.find("Short write.  Disc full?"), std::string::npos) << direct;
    EXPECT_EQ(temp.read("program"), direct);
}

#endif  // QUILLOW_PRIVATE_MOUNTS

}  // namespace
}  // namespace quillow::test
