// A Platform that hands every call to another one unchanged: the base of the
// test wrappers that watch or disturb a few calls and pass the rest on.
#pragma once

#include "platform/platform.h"

namespace quillow::test {

// Each override calls the same method of inner_ with the same arguments and returns its result,
// failures included, so a subclass overrides only the calls it wants to watch or change. Calls
// that inner_ makes on itself do not come back through the wrapper. A virtual method added to
// Platform needs a forward here too; without one, a default in Platform would run in place of the
// inner platform's version.
class ForwardingPlatform : public Platform {
public:
    // Keeps a reference and owns nothing: inner must outlive the wrapper.
    explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

    std::uint8_t dos_major_version() override { return inner_.dos_major_version(); }
    Result<Handle> open_read(const std::uint8_t* path) override { return inner_.open_read(path); }
    Result<Handle> create(const std::uint8_t* path, std::uint16_t attributes) override {
        return inner_.create(path, attributes);
    }
    Status remove(const std::uint8_t* path) override { return inner_.remove(path); }
    Status close(Handle handle) override { return inner_.close(handle); }
    Result<std::uint32_t> seek(Handle handle, SeekOrigin origin, std::uint32_t offset) override {
        return inner_.seek(handle, origin, offset);
    }
    Result<std::uint16_t> read(Handle handle, std::uint8_t* buffer, std::uint16_t count) override {
        return inner_.read(handle, buffer, count);
    }
    Result<std::uint16_t> write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) override {
        return inner_.write(handle, buffer, count);
    }
    std::uint8_t current_drive() override { return inner_.current_drive(); }
    bool current_directory(std::uint8_t drive, std::uint8_t* directory) override {
        return inner_.current_directory(drive, directory);
    }
    std::uint8_t video_mode() override { return inner_.video_mode(); }
    std::uint8_t active_page() override { return inner_.active_page(); }
    void teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t page, std::uint8_t colour) override {
        inner_.teletype(text, count, page, colour);
    }
    CommandTail command_tail() override { return inner_.command_tail(); }

protected:
    // Open to subclasses, so that an override can still pass its call on, before or after its own
    // work.
    Platform& inner_;
};

}  // namespace quillow::test
