// POSIX stand-in for DOS: drive C: is the start directory, the screen is a
// descriptor of its own (standard error), standard input gives one line per
// read. Holds no heap memory: every buffer is a fixed member.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <climits>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/buffered_files.h"
#include "platform/host_file_calls.h"
#include "platform/posix/host_path.h"
#include "platform/line_input.h"
#include "platform/platform.h"
#include "platform/tail_buffer.h"

namespace quillow {

class HostPlatform final : public Platform {
public:
    // Longest tail kept: the signed 16-bit count of the tail cursor.
    static constexpr std::size_t MAX_TAIL = TailBuffer::MAX_TAIL;

    // root: host directory that stands for C:\ (the start directory).
    // The descriptors stand for DOS handles 0 and 1 and for the screen.
    explicit HostPlatform(const char* root, int input_fd = 0, int output_fd = 1, int screen_fd = 2);
    // Tests: the files' host calls from a table of their own (a fault world)
    // and, as the reference, the direct mapping of one host call per request.
    HostPlatform(const char* root, int input_fd, int output_fd, int screen_fd, const HostFileCalls& calls,
                 FileMapping mapping);
    ~HostPlatform();
    HostPlatform(const HostPlatform&) = delete;
    HostPlatform& operator=(const HostPlatform&) = delete;

    // The tail from the arguments after the program's name, joined with
    // single blanks. A tail longer than MAX_TAIL is marked too long.
    void set_command_tail(int argc, const char* const* argv) { tail_.set_arguments(argc, argv); }
    // The tail as one text (tests, fuzzing).
    void set_command_tail_text(const char* text, std::size_t length) { tail_.set_text(text, length); }

    std::uint8_t dos_major_version() override;
    Result<Handle> open_read(const std::uint8_t* path) override;
    Result<Handle> create(const std::uint8_t* path, std::uint16_t attributes) override;
    Status remove(const std::uint8_t* path) override;
    Status close(Handle handle) override;
    Result<std::uint32_t> seek(Handle handle, SeekOrigin origin, std::uint32_t offset) override;
    Result<std::uint16_t> read(Handle handle, std::uint8_t* buffer, std::uint16_t count) override;
    Result<std::uint16_t> write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) override;
    std::uint8_t current_drive() override;
    bool current_directory(std::uint8_t drive, std::uint8_t* directory) override;
    std::uint8_t video_mode() override;
    std::uint8_t active_page() override;
    void teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t page, std::uint8_t colour) override;
    CommandTail command_tail() override;

private:
    // Files open at once; the program itself never holds more than two
    // (the archive and one output file). A full table answers code 4.
    static constexpr std::size_t MAX_OPEN_FILES = BufferedFiles::MAX_FILES;

    // A file the program opened: its handle is its host descriptor, and its
    // identity lets delete and create refuse to touch it while it is open.
    // Its I/O is files_' slot of the same index.
    struct OpenFile {
        int fd = -1;  // -1: slot free
        dev_t device = 0;
        ino_t inode = 0;
    };

    // The host descriptor for a handle: standard input and output, or a file
    // the program opened; -1 for any other handle.
    int descriptor(Handle handle) const;
    // The slot of a file the program opened, MAX_OPEN_FILES for any other handle.
    std::size_t slot_of(Handle handle) const;
    // Reads and writes of standard input and output and of unknown handles.
    Result<std::uint16_t> read_other(Handle handle, std::uint8_t* buffer, std::uint16_t count);
    Result<std::uint16_t> write_other(Handle handle, const std::uint8_t* buffer, std::uint16_t count);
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

    int input_fd_;
    int output_fd_;
    int screen_fd_;
    HostPath path_;
    Removed removed_;
    LineInput input_;
    std::array<OpenFile, MAX_OPEN_FILES> open_files_{};
    BufferedFiles files_;
    TailBuffer tail_;
};

}  // namespace quillow
