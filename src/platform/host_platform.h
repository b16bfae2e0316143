// POSIX stand-in for DOS: drive C: is the start directory, the screen is a
// descriptor of its own (standard error), standard input gives one line per
// read. Holds no heap memory: every buffer is a fixed member.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "platform/platform.h"

namespace quillow {

class HostPlatform final : public Platform {
public:
    // Longest tail kept: the signed 16-bit count of the tail cursor.
    static constexpr std::size_t MAX_TAIL = 32767;

    // root: host directory that stands for C:\ (the start directory).
    // The descriptors stand for DOS handles 0 and 1 and for the screen.
    explicit HostPlatform(const char* root, int input_fd = 0, int output_fd = 1, int screen_fd = 2);

    // The tail from the arguments after the program's name, joined with
    // single blanks. A tail longer than MAX_TAIL is marked too long.
    void set_command_tail(int argc, const char* const* argv);
    // The tail as one text (tests, fuzzing).
    void set_command_tail_text(const char* text, std::size_t length);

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
    // Fixed-size members of the implementation go here.
};

}  // namespace quillow
