// Native Windows stand-in for DOS, where Windows already is what DOS was:
// its own drives, current directories and case-insensitive names, the
// read-only attribute, and share modes that keep open files from being
// deleted or created over. Names are bytes in the process's code page,
// passed to the byte ("A") functions unchanged; files are numbered from 5,
// as DOS numbers them. What every host does the same way is PlatformCore's.
// No heap memory: every buffer is a fixed member.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_file_calls.h"
#include "platform/platform_core.h"

namespace quillow {

class WindowsPlatform final : public PlatformCore<WindowsPlatform> {
public:
    // The handles standing for DOS handles 0 and 1 and for the screen;
    // nullptr takes the process's standard input, output and error.
    explicit WindowsPlatform(void* input = nullptr, void* output = nullptr, void* screen = nullptr);
    // Tests: the files' host calls from a table of their own and, as the
    // reference, the direct mapping of one host call per request.
    WindowsPlatform(void* input, void* output, void* screen, const HostFileCalls& calls, FileMapping mapping);

private:
    friend class PlatformCore<WindowsPlatform>;

    // DOS numbers files from 5: 0 to 4 are its standard devices.
    static constexpr Handle FIRST_FILE_HANDLE = 5;
    // The longest name the byte functions take (MAX_PATH), and its NUL.
    static constexpr std::size_t PATH_BUFFER = 260;

    // What this host does its own way, as PlatformCore calls it.
    Result<Handle> open_host(const std::uint8_t* path);
    Result<Handle> create_host(const std::uint8_t* path);
    Status remove_host(const std::uint8_t* path);
    // The process's current drive and each drive's current directory.
    std::uint8_t drive_host();
    bool directory_host(std::uint8_t drive, std::uint8_t* directory);
    Result<std::uint16_t> read_input(NativeFile input, std::uint8_t* buffer, std::uint16_t capacity);
    std::uint32_t write_screen(const std::uint8_t* text, std::uint32_t count);

    // Copies a DOS path into path_ without its trailing blanks; code 15
    // when it names a drive Windows lacks, 3 when it does not fit.
    Status take_path(const std::uint8_t* dos_path);
    // Makes a freshly opened Windows handle a DOS handle (or closes it).
    Result<Handle> adopt(void* file, FileUse use);
    // Code 5 when file is the same file as standard input, standard output
    // or the screen: a redirected input, listing or screen file must not be
    // lost under the program.
    Status check_not_standard(void* file) const;

    void* screen_;
    char path_[PATH_BUFFER] = {};                // the host path of the request at hand
    // The path the last delete removed and the entry's own name there, so
    // that a create of the same path makes the entry again as it was named.
    char deleted_path_[PATH_BUFFER] = {};
    char deleted_name_[PATH_BUFFER] = {};
};

}  // namespace quillow
