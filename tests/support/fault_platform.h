// A Platform for tests: forwards every call to an inner Platform and, when
// told, makes the Nth call of a kind fail with a chosen code or move fewer
// bytes than asked. The files stay real; only the failure is made up. It
// also counts the calls of each kind and logs the first LOG_CAPACITY calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace quillow {

enum class CallKind : std::uint8_t {
    version,            // dos_major_version: a fault reports DOS 1 (major 0)
    open,               // open_read
    create,
    remove,
    close,              // a fault still closes (no descriptor leaks), then reports the code
    seek,
    read,               // read of any handle but 0
    read_input,         // read of handle 0, standard input
    write,              // write to any handle but 1
    write_output,       // write to handle 1, standard output
    current_directory,  // a fault answers false and writes nothing
    teletype,           // counted and logged; cannot fail
};
inline constexpr std::size_t CALL_KIND_COUNT = 12;

// One call as it reached the wrapper and what it answered.
struct CallRecord {
    CallKind kind{};
    Handle handle = -1;      // the handle given; open and create: the handle returned (-1 on failure)
    std::uint16_t count = 0; // bytes asked (read, write, teletype)
    bool ok = true;
    ResultCode code = 0;     // when !ok
    std::uint32_t value = 0; // bytes moved, the new position, the major version,
                             // the drive asked (current_directory) or the colour (teletype)
    SeekOrigin origin = SeekOrigin::start;  // seek: the origin asked (current: a tell)
};

class FaultPlatform final : public Platform {
public:
    static constexpr std::size_t LOG_CAPACITY = 256;

    explicit FaultPlatform(Platform& inner) : inner_(inner) {}

    // Call nth (1-based, counted per kind) of kind fails with code without
    // reaching the inner platform (except close); with every_later, so does
    // every call of that kind after it. One rule per kind: a new one replaces it.
    void fail_call(CallKind kind, std::uint32_t nth, ResultCode code, bool every_later = false);
    // Call nth of read, read_input, write or write_output moves at most
    // count bytes, really, and reports what the inner platform moved.
    void shorten_call(CallKind kind, std::uint32_t nth, std::uint16_t count, bool every_later = false);
    void clear_faults();

    // Makes video_mode answer mode (e.g. 12h, a graphics mode) instead of the inner one's.
    void answer_video_mode(std::uint8_t mode);

    std::uint32_t calls(CallKind kind) const { return calls_[index(kind)]; }
    std::size_t log_size() const { return log_size_; }
    const CallRecord& log_entry(std::size_t i) const { return log_[i]; }
    bool log_overflowed() const { return log_overflowed_; }
    void clear_log();

    std::uint8_t dos_major_version() override;
    Result<Handle> open_read(const std::uint8_t* path) override;
    Result<Handle> create(const std::uint8_t* path, std::uint16_t attributes) override;
    Status remove(const std::uint8_t* path) override;
    Status close(Handle handle) override;
    Result<std::uint32_t> seek(Handle handle, SeekOrigin origin, std::uint32_t offset) override;
    Result<std::uint16_t> read(Handle handle, std::uint8_t* buffer, std::uint16_t count) override;
    Result<std::uint16_t> write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) override;
    std::uint8_t current_drive() override { return inner_.current_drive(); }
    bool current_directory(std::uint8_t drive, std::uint8_t* directory) override;
    std::uint8_t video_mode() override;
    std::uint8_t active_page() override { return inner_.active_page(); }
    void teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t page, std::uint8_t colour) override;
    CommandTail command_tail() override { return inner_.command_tail(); }

private:
    enum class FaultMode : std::uint8_t { none, fail, shorten };

    struct Fault {
        FaultMode mode = FaultMode::none;
        std::uint32_t nth = 0;     // 1-based call of the kind
        bool every_later = false;  // also every call after the nth
        ResultCode code = 0;       // fail: the code answered
        std::uint16_t count = 0;   // shorten: the most bytes moved
    };

    static constexpr std::size_t index(CallKind kind) { return static_cast<std::size_t>(kind); }
    // Counts the call and returns the fault that applies to it, if any.
    const Fault* next_call(CallKind kind);
    static bool applies(const Fault* fault, FaultMode mode) { return fault != nullptr && fault->mode == mode; }
    void record(const CallRecord& call);

    Platform& inner_;
    std::array<Fault, CALL_KIND_COUNT> faults_{};
    std::array<std::uint32_t, CALL_KIND_COUNT> calls_{};
    std::array<CallRecord, LOG_CAPACITY> log_{};
    std::size_t log_size_ = 0;
    bool log_overflowed_ = false;  // calls beyond LOG_CAPACITY were counted but not logged
    bool video_mode_set_ = false;
    std::uint8_t video_mode_ = 0;
};

}  // namespace quillow
