// Native Windows stand-in for DOS, where Windows already is what DOS was:
// its own drives, current directories and case-insensitive names, the
// read-only attribute, and share modes that keep open files from being
// deleted or created over. Names are bytes in the process's code page,
// passed to the byte ("A") functions unchanged. No heap memory: every
// buffer is a fixed member.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/buffered_files.h"
#include "platform/host_file_calls.h"
#include "platform/line_input.h"
#include "platform/platform.h"
#include "platform/tail_buffer.h"

namespace quillow {

class WindowsPlatform final : public Platform {
public:
    // Longest tail kept: the signed 16-bit count of the tail cursor.
    static constexpr std::size_t MAX_TAIL = TailBuffer::MAX_TAIL;

    // The handles standing for DOS handles 0 and 1 and for the screen;
    // nullptr takes the process's standard input, output and error.
    explicit WindowsPlatform(void* input = nullptr, void* output = nullptr, void* screen = nullptr);
    // Tests: the files' host calls from a table of their own and, as the
    // reference, the direct mapping of one host call per request.
    WindowsPlatform(void* input, void* output, void* screen, const HostFileCalls& calls, FileMapping mapping);

    // The tail from the arguments after the program's name, as the C
    // runtime split the command line, joined with single blanks.
    void set_command_tail(int argc, const char* const* argv) { tail_.set_arguments(argc, argv); }
    // The tail as one text (tests).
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
    // DOS numbers files from 5: 0 to 4 are its standard devices.
    static constexpr Handle FIRST_FILE_HANDLE = 5;
    // The longest name the byte functions take (MAX_PATH), and its NUL.
    static constexpr std::size_t PATH_BUFFER = 260;

    // The Windows handle of standard input or output; nullptr for any other handle.
    void* standard_handle(Handle handle) const;
    // The slot of a file the program opened, MAX_OPEN_FILES for any other handle.
    std::size_t slot_of(Handle handle) const;
    // Copies a DOS path into path_ without its trailing blanks; code 15
    // when it names a drive Windows lacks, 3 when it does not fit.
    Status take_path(const std::uint8_t* dos_path);
    // Makes a freshly opened Windows handle a DOS handle (or closes it).
    Result<Handle> adopt(void* file, FileUse use);
    // Code 5 when file is the same file as standard input, standard output
    // or the screen: a redirected input, listing or screen file must not be
    // lost under the program.
    Status check_not_standard(void* file) const;

    void* input_;
    void* output_;
    void* screen_;
    LineInput input_lines_;
    std::array<void*, MAX_OPEN_FILES> files_{};  // nullptr: slot free; its I/O is io_'s slot of the same index
    BufferedFiles io_;
    char path_[PATH_BUFFER] = {};                // the host path of the request at hand
    // The path the last delete removed and the entry's own name there, so
    // that a create of the same path makes the entry again as it was named.
    char deleted_path_[PATH_BUFFER] = {};
    char deleted_name_[PATH_BUFFER] = {};
    TailBuffer tail_;
};

}  // namespace quillow
