// The host's stand-in for the DOS services the program uses (INT 21h), the
// BIOS video service and the command tail of the program segment prefix.
// Everything above this interface is host-independent. The hosts are
// PosixPlatform (posix/) and WindowsPlatform (windows/), over the part they
// share (PlatformCore); the tests wrap any Platform in a FaultPlatform.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace quillow {

using Handle = std::int16_t;

inline constexpr Handle STDIN_HANDLE = 0;
inline constexpr Handle STDOUT_HANDLE = 1;

// Function 42h origins.
enum class SeekOrigin : std::uint8_t { start = 0, current = 1, end = 2 };

// The command tail as the program segment prefix holds it: a mutable buffer
// (the scanner upper-cases it in place) and its length.
struct CommandTail {
    std::uint8_t* text = nullptr;
    std::int16_t length = 0;  // 0 to 32767
    bool too_long = false;    // the host's arguments did not fit; text is empty
};

class Platform {
public:
    // Function 30h: the major version number (0 on DOS 1).
    virtual std::uint8_t dos_major_version() = 0;

    // Paths are DOS paths ending at their first NUL ("C:\DIR\NAME ").
    // Function 3Dh, access code 0.
    virtual Result<Handle> open_read(const std::uint8_t* path) = 0;
    // Function 3Ch: creates and opens for writing. DOS would truncate a file
    // that is there; the host layer makes a new entry only and never opens
    // one that is there (each host's create_host says which entry).
    virtual Result<Handle> create(const std::uint8_t* path, std::uint16_t attributes) = 0;
    // Function 41h.
    virtual Status remove(const std::uint8_t* path) = 0;
    // Function 3Eh.
    virtual Status close(Handle handle) = 0;
    // Function 42h: origin start takes offset as an unsigned position;
    // current and end add it as a signed 32-bit number. Returns the new position.
    virtual Result<std::uint32_t> seek(Handle handle, SeekOrigin origin, std::uint32_t offset) = 0;
    // Function 3Fh: the number of bytes read (0 at the end of a file).
    // Handle 0 returns one line of standard input per call.
    virtual Result<std::uint16_t> read(Handle handle, std::uint8_t* buffer, std::uint16_t count) = 0;
    // Function 40h: the number of bytes written (may be fewer than count).
    virtual Result<std::uint16_t> write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) = 0;

    // Function 19h: current drive, 0 for A.
    virtual std::uint8_t current_drive() = 0;
    // Function 47h: current directory of drive (1 for A) without drive or
    // leading backslash, NUL-terminated, at most 64 bytes; false when DOS fails
    // (and nothing is written).
    virtual bool current_directory(std::uint8_t drive, std::uint8_t* directory) = 0;

    // BIOS 10h, 0Fh: video mode and active page.
    virtual std::uint8_t video_mode() = 0;
    virtual std::uint8_t active_page() = 0;
    // BIOS 10h, 0Eh over a run of characters (the screen; nothing cached).
    virtual void teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t page,
                          std::uint8_t colour) = 0;

    // The program segment prefix's command tail.
    virtual CommandTail command_tail() = 0;

protected:
    // Not virtual: nothing is deleted through a Platform pointer, and a
    // virtual destructor would bring a deleting destructor that needs the
    // C++ runtime's operator delete into a program that never allocates.
    ~Platform() = default;
};

}  // namespace quillow
