// What every host's Platform does the same way, written once: the table of
// the files the program opened (a DOS handle and its slot of the I/O policy),
// standard input and output as handles 0 and 1 with one host call per
// request, the points where gathered writes are written out (before every
// open, create, delete, close, seek, read of standard input, screen output
// and write to another handle; BufferedFiles keeps those within a file's own
// requests), and the answers DOS gives on every host (version 5, text mode,
// the command tail).
//
// A host (PosixPlatform, WindowsPlatform) derives from it and supplies only
// what it does its own way: opening, creating and deleting by name, the
// current drive and directory, how a file it opened is numbered as a DOS
// handle, a read of its standard input and a write to its screen.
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

class PlatformCore : public Platform {
public:
    // Longest tail kept: the signed 16-bit count of the tail cursor.
    static constexpr std::size_t MAX_TAIL = TailBuffer::MAX_TAIL;

    PlatformCore(const PlatformCore&) = delete;
    PlatformCore& operator=(const PlatformCore&) = delete;

    // The tail from the arguments after the program's name, joined with
    // single blanks. A tail longer than MAX_TAIL is marked too long.
    void set_command_tail(int argc, const char* const* argv) { tail_.set_arguments(argc, argv); }
    // The tail as one text (tests, fuzzing).
    void set_command_tail_text(const char* text, std::size_t length) { tail_.set_text(text, length); }

    std::uint8_t dos_major_version() final { return 5; }
    Result<Handle> open_read(const std::uint8_t* path) final;
    Result<Handle> create(const std::uint8_t* path, std::uint16_t attributes) final;
    Status remove(const std::uint8_t* path) final;
    Status close(Handle handle) final;
    Result<std::uint32_t> seek(Handle handle, SeekOrigin origin, std::uint32_t offset) final;
    // A file the program opened goes straight to its slot (most requests
    // are a copy there); every other handle is read_other's.
    Result<std::uint16_t> read(Handle handle, std::uint8_t* buffer, std::uint16_t count) final {
        if (const std::size_t slot = slot_of(handle); slot != NO_SLOT) {
            return files_.read(slot, buffer, count);
        }
        return read_other(handle, buffer, count);
    }
    Result<std::uint16_t> write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) final {
        if (const std::size_t slot = slot_of(handle); slot != NO_SLOT) {
            return files_.write(slot, buffer, count);
        }
        return write_other(handle, buffer, count);
    }
    std::uint8_t video_mode() final { return 3; }  // 80x25 text: the console prints in colour 0
    std::uint8_t active_page() final { return 0; }
    void teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t page, std::uint8_t colour) final;
    CommandTail command_tail() final { return tail_.tail(); }

protected:
    // Files open at once; the program itself never holds more than two
    // (the archive and one output file). A full table answers code 4.
    static constexpr std::size_t MAX_FILES = BufferedFiles::MAX_FILES;
    static constexpr std::size_t NO_SLOT = MAX_FILES;

    // input and output stand for handles 0 and 1; closed is the host's value
    // of a file that is not there (a handle closed, or never given).
    PlatformCore(NativeFile input, NativeFile output, NativeFile closed, const HostFileCalls& calls,
                 FileMapping mapping);
    ~PlatformCore() = default;  // not virtual, as Platform's is not

    // The host's own requests, each called once gathered bytes are written out.
    virtual Result<Handle> open_host(const std::uint8_t* path) = 0;
    virtual Result<Handle> create_host(const std::uint8_t* path) = 0;
    virtual Status remove_host(const std::uint8_t* path) = 0;
    // One read of standard input (at most capacity bytes, 0 at its end),
    // which the line reader cuts into lines.
    virtual Result<std::uint16_t> read_input(NativeFile input, std::uint8_t* buffer, std::uint16_t capacity) = 0;
    // One write to the screen: the bytes it took, 0 once it takes no more.
    virtual std::uint32_t write_screen(const std::uint8_t* text, std::uint32_t count) = 0;

    // A free slot for a file the host has just opened, NO_SLOT when all are taken.
    std::size_t free_slot() const;
    // Takes the file into the free slot under the DOS handle the host numbers it by.
    void attach(std::size_t slot, Handle handle, NativeFile file, FileUse use);
    bool slot_taken(std::size_t slot) const { return handles_[slot] != NO_HANDLE; }
    // The host file of handle 0 or 1, closed when that handle is.
    NativeFile standard_file(Handle handle) const { return standard_[handle == STDIN_HANDLE ? 0 : 1]; }
    NativeFile closed_file() const { return closed_; }

private:
    static constexpr Handle NO_HANDLE = -1;  // a free slot; no request names a file by it

    // The slot of a file the program opened, NO_SLOT for any other handle.
    std::size_t slot_of(Handle handle) const {
        if (handle == NO_HANDLE) {
            return NO_SLOT;
        }
        for (std::size_t slot = 0; slot < MAX_FILES; ++slot) {
            if (handles_[slot] == handle) {
                return slot;
            }
        }
        return NO_SLOT;
    }
    // Reads and writes of standard input and output and of unknown handles.
    Result<std::uint16_t> read_other(Handle handle, std::uint8_t* buffer, std::uint16_t count);
    Result<std::uint16_t> write_other(Handle handle, const std::uint8_t* buffer, std::uint16_t count);
    // The host file of a standard handle, or closed_ for any other handle.
    NativeFile other_file(Handle handle) const;
    // The line reader's source: this object's standard input.
    static Result<std::uint16_t> read_some(void* self, std::uint8_t* buffer, std::uint16_t capacity);

    std::array<NativeFile, 2> standard_;  // handles 0 and 1
    NativeFile closed_;
    std::array<Handle, MAX_FILES> handles_;  // NO_HANDLE: slot free; its I/O is files_' slot of the same index
    LineInput input_;
    BufferedFiles files_;
    TailBuffer tail_;
};

}  // namespace quillow
