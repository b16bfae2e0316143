// What every host's Platform does the same way, written once: the table of
// the files the program opened (a DOS handle and its slot of the I/O policy),
// standard input and output as handles 0 and 1 with one host call per
// request, the points where gathered writes are written out (before every
// open, create, delete, close, seek, read of standard input, screen output
// and write to another handle; BufferedFiles keeps those within a file's own
// requests), and the answers DOS gives on every host (version 5, text mode,
// the command tail).
//
// A host derives from it as PlatformCore<itself> (PosixPlatform,
// WindowsPlatform) and supplies only what it does its own way, as members
// the core calls directly: opening, creating and deleting by name
// (open_host, create_host, remove_host), the current drive and directory
// (drive_host, directory_host), how a file it opened is numbered as a DOS
// handle (its adopt, with free_slot and attach), one read of its standard
// input (read_input) and one write to its screen (write_screen). No virtual
// function is left open below Platform, so no table of virtual functions
// has an entry that would need the C++ runtime.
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

template <typename Host>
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

    Result<Handle> open_read(const std::uint8_t* path) final {
        files_.write_out();
        return host().open_host(path);
    }
    Result<Handle> create(const std::uint8_t* path, std::uint16_t /*attributes*/) final {
        files_.write_out();
        return host().create_host(path);
    }
    Status remove(const std::uint8_t* path) final {
        files_.write_out();
        return host().remove_host(path);
    }

    Status close(Handle handle) final {
        files_.write_out();
        if (const std::size_t slot = slot_of(handle); slot != NO_SLOT) {
            handles_[slot] = NO_HANDLE;
            return files_.close(slot);  // the host file is released even when its close reports an error
        }
        const NativeFile file = other_file(handle);
        if (file == closed_) {
            return Status::failure(dos_code::INVALID_HANDLE);
        }
        standard_[handle == STDIN_HANDLE ? 0 : 1] = closed_;
        return files_.calls().close(files_.calls().context, file);
    }

    Result<std::uint32_t> seek(Handle handle, SeekOrigin origin, std::uint32_t offset) final {
        if (const std::size_t slot = slot_of(handle); slot != NO_SLOT) {
            return files_.seek(slot, origin, offset);
        }
        files_.write_out();
        const NativeFile file = other_file(handle);
        if (file == closed_) {
            return Result<std::uint32_t>::failure(dos_code::INVALID_HANDLE);
        }
        return files_.seek_direct(file, origin, offset);
    }

    // A file the program opened goes straight to its slot (most requests
    // are a copy there); every other handle is one host call.
    Result<std::uint16_t> read(Handle handle, std::uint8_t* buffer, std::uint16_t count) final {
        if (const std::size_t slot = slot_of(handle); slot != NO_SLOT) {
            return files_.read(slot, buffer, count);
        }
        files_.write_out();  // the program may wait here: what it wrote is on the disk
        if (handle == STDIN_HANDLE) {
            return input_.read_line(read_some, this, buffer, count);
        }
        const NativeFile file = other_file(handle);
        if (file == closed_) {
            return Result<std::uint16_t>::failure(dos_code::INVALID_HANDLE);
        }
        return files_.read_direct(file, buffer, count);
    }

    Result<std::uint16_t> write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) final {
        if (const std::size_t slot = slot_of(handle); slot != NO_SLOT) {
            return files_.write(slot, buffer, count);
        }
        files_.write_out();  // a write to another handle
        const NativeFile file = other_file(handle);
        if (file == closed_) {
            return Result<std::uint16_t>::failure(dos_code::INVALID_HANDLE);
        }
        return files_.write_direct(file, buffer, count);
    }

    std::uint8_t current_drive() final { return host().drive_host(); }
    bool current_directory(std::uint8_t drive, std::uint8_t* directory) final {
        return host().directory_host(drive, directory);
    }

    std::uint8_t video_mode() final { return 3; }  // 80x25 text: the console prints in colour 0
    std::uint8_t active_page() final { return 0; }

    void teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t /*page*/,
                  std::uint8_t /*colour*/) final {
        files_.write_out();
        // The screen takes the whole run or, when it is gone, nothing more:
        // output to the screen cannot fail.
        std::uint32_t done = 0;
        while (done < count) {
            const std::uint32_t put = host().write_screen(text + done, count - done);
            if (put == 0) {
                return;
            }
            done += put;
        }
    }

    CommandTail command_tail() final { return tail_.tail(); }

protected:
    // Files open at once; the program itself never holds more than two
    // (the archive and one output file). A full table answers code 4.
    static constexpr std::size_t MAX_FILES = BufferedFiles::MAX_FILES;
    static constexpr std::size_t NO_SLOT = MAX_FILES;

    // input and output stand for handles 0 and 1; closed is the host's value
    // of a file that is not there (a handle closed, or never given).
    PlatformCore(NativeFile input, NativeFile output, NativeFile closed, const HostFileCalls& calls,
                 FileMapping mapping)
        : standard_{input, output}, closed_(closed), files_(calls, mapping) {
        handles_.fill(NO_HANDLE);
    }
    ~PlatformCore() = default;  // not virtual, as Platform's is not

    // A free slot for a file the host has just opened, NO_SLOT when all are taken.
    std::size_t free_slot() const {
        for (std::size_t slot = 0; slot < MAX_FILES; ++slot) {
            if (!slot_taken(slot)) {
                return slot;
            }
        }
        return NO_SLOT;
    }
    // Takes the file into that slot under the DOS handle the host numbers it by.
    void attach(std::size_t slot, Handle handle, NativeFile file, FileUse use) {
        handles_[slot] = handle;
        files_.attach(slot, file, use);
    }
    bool slot_taken(std::size_t slot) const { return handles_[slot] != NO_HANDLE; }
    // The host file of handle 0 or 1, closed when that handle is.
    NativeFile standard_file(Handle handle) const { return standard_[handle == STDIN_HANDLE ? 0 : 1]; }

private:
    static constexpr Handle NO_HANDLE = -1;  // a free slot; no request names a file by it

    Host& host() { return static_cast<Host&>(*this); }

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
    // The host file of a standard handle, or closed_ for any other handle.
    NativeFile other_file(Handle handle) const {
        return handle == STDIN_HANDLE || handle == STDOUT_HANDLE ? standard_file(handle) : closed_;
    }
    // The line reader's source: one read of this host's standard input.
    static Result<std::uint16_t> read_some(void* self, std::uint8_t* buffer, std::uint16_t capacity) {
        PlatformCore& core = *static_cast<PlatformCore*>(self);
        return core.host().read_input(core.standard_[0], buffer, capacity);
    }

    std::array<NativeFile, 2> standard_;  // handles 0 and 1
    NativeFile closed_;
    std::array<Handle, MAX_FILES> handles_;  // NO_HANDLE: slot free; its I/O is files_' slot of the same index
    LineInput input_;
    BufferedFiles files_;
    TailBuffer tail_;
};

}  // namespace quillow
