// POSIX stand-in for DOS: drive C: is the start directory, the screen is a
// descriptor of its own (standard error), standard input gives one line per
// read, and a file's DOS handle is its descriptor. What every host does the
// same way is PlatformCore's. Holds no heap memory: every buffer is a fixed
// member.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/host_file_calls.h"
#include "platform/platform_core.h"
#include "platform/posix/host_path.h"

namespace quillow {

class PosixPlatform final : public PlatformCore<PosixPlatform> {
public:
    // root: host directory that stands for C:\ (the start directory).
    // The descriptors stand for DOS handles 0 and 1 and for the screen.
    explicit PosixPlatform(const char* root, int input_fd = 0, int output_fd = 1, int screen_fd = 2);
    // Tests: the files' host calls from a table of their own (a fault world)
    // and, as the reference, the direct mapping of one host call per request.
    PosixPlatform(const char* root, int input_fd, int output_fd, int screen_fd, const HostFileCalls& calls,
                  FileMapping mapping);
    ~PosixPlatform();

private:
    friend class PlatformCore<PosixPlatform>;

    // What this host does its own way, as PlatformCore calls it.
    Result<Handle> open_host(const std::uint8_t* path);
    // DOS's create would truncate a file that is there; here it makes a new
    // entry only: the one the delete of the same path just removed, else
    // the name as given when no entry of it is there (in any case).
    Result<Handle> create_host(const std::uint8_t* path);
    Status remove_host(const std::uint8_t* path);
    // Drive C: is the start directory, and its current directory the root.
    std::uint8_t drive_host() { return 2; }
    bool directory_host(std::uint8_t drive, std::uint8_t* directory);
    Result<std::uint16_t> read_input(NativeFile input, std::uint8_t* buffer, std::uint16_t capacity);
    std::uint32_t write_screen(const std::uint8_t* text, std::uint32_t count);

    // What identifies a file the program opened, so that delete and create
    // refuse to touch it while it is open; kept by the file's slot.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
    };

    // Registers a freshly opened descriptor and makes it a handle.
    Result<Handle> adopt(int fd, FileUse use);
    // Code 5 unless the entry (status from lstat) may be deleted: a regular
    // file that is writable and not open, or a link that leads to no open file.
    Status check_replaceable(int directory, const char* name, const struct stat& entry) const;
    // True when status is the file of an open handle, or the file behind
    // standard input, standard output or the screen.
    bool in_use(const struct stat& status) const;
    // Makes a new entry name in the open directory and opens it for writing;
    // code 5 when any entry of that name is there.
    Result<Handle> make_entry(int directory, const char* name);
    // Closes a directory from path_.open_directory (BY_PATH holds nothing).
    static void close_directory(int directory);
    // Drops what the last delete removed.
    void forget_removed();

    // The entry the last delete removed, kept until the next open, create or
    // delete: a create of the same DOS path makes that very entry again (its
    // name and case, in the directory the delete held open), and nothing else.
    struct Removed {
        bool held = false;             // false: nothing remembered
        int directory = -1;            // as path_.open_directory gave it (BY_PATH too)
        char dos_path[PATH_MAX] = {};  // the path as the delete was given it, up to its NUL
        char name[PATH_MAX] = {};      // the entry's own name in that directory (BY_PATH: its path)
    };

    int screen_fd_;
    HostPath path_;
    Removed removed_;
    std::array<FileIdentity, MAX_FILES> identities_{};  // of the file in each taken slot
};

}  // namespace quillow
