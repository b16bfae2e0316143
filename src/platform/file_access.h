// Plain file access for the project's Unix-style tools (quillow-wrap): files
// named by host paths as the shell hands them over, read from the start,
// written only as new files. The DOS-shaped Platform serves the DOS program;
// this serves a program that follows the host's own conventions. Each host
// has its implementation (posix/, windows/); host_file_access() gives it.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace quillow {

// An open file as the host names it (a POSIX descriptor, a Windows HANDLE).
using FileId = std::intptr_t;

// Why a file call failed, the same on every host (the tools word them).
namespace file_code {
inline constexpr ResultCode NOT_FOUND = dos_code::FILE_NOT_FOUND;        // no such file
inline constexpr ResultCode PATH_NOT_FOUND = dos_code::PATH_NOT_FOUND;   // a folder on the way missing, or a name too long
inline constexpr ResultCode NO_HANDLES = dos_code::NO_HANDLES;           // no descriptor left
inline constexpr ResultCode ACCESS_DENIED = dos_code::ACCESS_DENIED;     // refused: permissions, read-only, in use
inline constexpr ResultCode DISK_FULL = dos_code::SHORT_WRITE;           // no room, quota or file-size limit
inline constexpr ResultCode HOST_FAILURE = dos_code::GENERAL_FAILURE;    // an input/output error and the like
inline constexpr ResultCode EXISTS = 80;                                 // DOS's "file exists": an entry (a link too) is there
}  // namespace file_code

// A file's modification time as the host's local clock shows it.
struct LocalTime {
    int year = 1970;  // full year
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;     // 0 to 23
    int minute = 0;   // 0 to 59
    int second = 0;   // 0 to 59 (a leap second is taken as 59)
};

struct OpenedFile {
    FileId file = 0;
    bool regular = false;    // a regular file (not a directory, pipe or device)
    std::uint64_t size = 0;  // its length when regular
    LocalTime modified;
};

enum class StandardStream : std::uint8_t { output, error };

class FileAccess {
public:
    virtual ~FileAccess() = default;

    // Opens an existing file for reading, without waiting on a FIFO; what
    // it is comes with it.
    virtual Result<OpenedFile> open_read(const char* path) = 0;
    // Makes a new file and opens it for writing. Never opens or follows an
    // entry that is there (a link included): that is EXISTS.
    virtual Result<FileId> create_new(const char* path) = 0;
    // The bytes read at the file's position, 0 at its end.
    virtual Result<std::uint32_t> read(FileId file, std::uint8_t* buffer, std::uint32_t count) = 0;
    // Writes all count bytes, or fails.
    virtual Status write(FileId file, const std::uint8_t* buffer, std::uint32_t count) = 0;
    // Moves the position to offset from the start.
    virtual Status seek(FileId file, std::uint64_t offset) = 0;
    // Releases the file even when it reports a failure (of the last writes).
    virtual Status close(FileId file) = 0;
    // Removes a file the tool made (after a failure while writing it).
    virtual Status remove(const char* path) = 0;
    // Standard output or standard error, unbuffered; failures are not reported.
    virtual void write_standard(StandardStream stream, const char* text, std::uint32_t count) = 0;
};

// The host's implementation, one for the life of the program.
FileAccess& host_file_access();

// Where the last component of a host path begins (after its last
// separator: '/' on POSIX; '/', '\\' or a drive's ':' on Windows).
const char* file_name_of(const char* path);

}  // namespace quillow
