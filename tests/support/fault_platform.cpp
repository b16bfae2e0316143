/*
 * Each counted call takes the same path: next_call numbers it within its kind and looks up that
 * kind's single rule, the method answers from the rule or from the inner platform, and record logs
 * the outcome as the caller saw it. Rules, counters and log are separate state, and the counters
 * run from construction with no reset. A rule set late must therefore allow for the calls already
 * made.
 */
#include "support/fault_platform.h"

namespace quillow {

void FaultPlatform::fail_call(CallKind kind, std::uint32_t nth, ResultCode code, bool every_later) {
    // nth is compared with the running count: after three calls of a kind, nth 4 hits the next
    // one, which is calls(kind) + 1. An nth of 0 never matches by itself, but with every_later it
    // covers every call.
    faults_[index(kind)] = {FaultMode::fail, nth, every_later, code, 0};
}

void FaultPlatform::shorten_call(CallKind kind, std::uint32_t nth, std::uint16_t count, bool every_later) {
    faults_[index(kind)] = {FaultMode::shorten, nth, every_later, 0, count};
}

// Counters keep running, and an answer set by answer_video_mode stays in force.
void FaultPlatform::clear_faults() { faults_ = {}; }

void FaultPlatform::answer_video_mode(std::uint8_t mode) {
    video_mode_set_ = true;
    video_mode_ = mode;
}

void FaultPlatform::clear_log() {
    // Old records stay in the array, so only indexes below log_size() belong to the current log.
    log_size_ = 0;
    log_overflowed_ = false;
}

const FaultPlatform::Fault* FaultPlatform::next_call(CallKind kind) {
    const std::uint32_t n = ++calls_[index(kind)];
    const Fault& fault = faults_[index(kind)];
    // With nth 3, call 2 gets no fault, call 3 does, and call 4 does only if every_later is set.
    if (fault.mode == FaultMode::none || n < fault.nth || (n > fault.nth && !fault.every_later)) {
        return nullptr;
    }
    return &fault;
}

void FaultPlatform::record(const CallRecord& call) {
    // A full log keeps its oldest entries: the 257th call is dropped and only sets the flag.
    if (log_size_ == LOG_CAPACITY) {
        log_overflowed_ = true;
        return;
    }
    log_[log_size_++] = call;
}

std::uint8_t FaultPlatform::dos_major_version() {
    const Fault* fault = next_call(CallKind::version);
    // Either kind of rule triggers this, since the mode is not checked; the rule's code is unused
    // and the call is logged as ok.
    const std::uint8_t major = fault != nullptr ? 0 : inner_.dos_major_version();  // DOS 1 answers 0
    record({CallKind::version, -1, 0, true, 0, major});
    return major;
}

Result<Handle> FaultPlatform::open_read(const std::uint8_t* path) {
    const Fault* fault = next_call(CallKind::open);
    // A shorten rule has no effect here: only fail is tested, so the call goes through as usual.
    const Result<Handle> result =
        applies(fault, FaultMode::fail) ? Result<Handle>::failure(fault->code) : inner_.open_read(path);
    record({CallKind::open, result.ok ? result.value : Handle{-1}, 0, result.ok, result.code, 0});
    return result;
}

Result<Handle> FaultPlatform::create(const std::uint8_t* path, std::uint16_t attributes) {
    const Fault* fault = next_call(CallKind::create);
    const Result<Handle> result =
        applies(fault, FaultMode::fail) ? Result<Handle>::failure(fault->code) : inner_.create(path, attributes);
    record({CallKind::create, result.ok ? result.value : Handle{-1}, 0, result.ok, result.code, 0});
    return result;
}

Status FaultPlatform::remove(const std::uint8_t* path) {
    const Fault* fault = next_call(CallKind::remove);
    const Status result = applies(fault, FaultMode::fail) ? Status::failure(fault->code) : inner_.remove(path);
    record({CallKind::remove, -1, 0, result.ok, result.code, 0});
    return result;
}

Status FaultPlatform::close(Handle handle) {
    const Fault* fault = next_call(CallKind::close);
    Status result = inner_.close(handle);  // closed even when the fault says otherwise
    if (applies(fault, FaultMode::fail)) {
        // The fault's code replaces the inner result, even if the real close failed too.
        result = Status::failure(fault->code);
    }
    record({CallKind::close, handle, 0, result.ok, result.code, 0});
    return result;
}

Result<std::uint32_t> FaultPlatform::seek(Handle handle, SeekOrigin origin, std::uint32_t offset) {
    const Fault* fault = next_call(CallKind::seek);
    const Result<std::uint32_t> result = applies(fault, FaultMode::fail)
                                             ? Result<std::uint32_t>::failure(fault->code)
                                             : inner_.seek(handle, origin, offset);
    record({CallKind::seek, handle, 0, result.ok, result.code, result.value, origin});
    return result;
}

Result<std::uint16_t> FaultPlatform::read(Handle handle, std::uint8_t* buffer, std::uint16_t count) {
    // Standard input has its own counter and rule, so reading it does not shift the numbering of
    // file reads.
    const CallKind kind = handle == STDIN_HANDLE ? CallKind::read_input : CallKind::read;
    const Fault* fault = next_call(kind);
    Result<std::uint16_t> result;
    if (applies(fault, FaultMode::fail)) {
        result = Result<std::uint16_t>::failure(fault->code);
    } else if (applies(fault, FaultMode::shorten)) {
        // The smaller of request and limit is passed on: with a limit of 300, a request for 512
        // asks for 300 and one for 100 stays 100.
        result = inner_.read(handle, buffer, count < fault->count ? count : fault->count);
    } else {
        result = inner_.read(handle, buffer, count);
    }
    // The log keeps the caller's original count, so a shortened read shows as 512 asked beside the
    // smaller number delivered.
    record({kind, handle, count, result.ok, result.code, result.value});
    return result;
}

Result<std::uint16_t> FaultPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) {
    const CallKind kind = handle == STDOUT_HANDLE ? CallKind::write_output : CallKind::write;
    const Fault* fault = next_call(kind);
    Result<std::uint16_t> result;
    if (applies(fault, FaultMode::fail)) {
        result = Result<std::uint16_t>::failure(fault->code);
    } else if (applies(fault, FaultMode::shorten)) {
        // Only the leading bytes are offered to the inner platform; the caller must use the
        // returned count to know what remains.
        result = inner_.write(handle, buffer, count < fault->count ? count : fault->count);
    } else {
        result = inner_.write(handle, buffer, count);
    }
    record({kind, handle, count, result.ok, result.code, result.value});
    return result;
}

bool FaultPlatform::current_directory(std::uint8_t drive, std::uint8_t* directory) {
    const Fault* fault = next_call(CallKind::current_directory);
    const bool answered = applies(fault, FaultMode::fail) ? false : inner_.current_directory(drive, directory);
    // The bool answer cannot carry a code, so a failure is logged with code 0 whatever the rule
    // holds.
    record({CallKind::current_directory, -1, 0, answered, 0, drive});
    return answered;
}

std::uint8_t FaultPlatform::video_mode() { return video_mode_set_ ? video_mode_ : inner_.video_mode(); }

void FaultPlatform::teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t page,
                             std::uint8_t colour) {
    next_call(CallKind::teletype);  // counted only: the screen cannot fail
    inner_.teletype(text, count, page, colour);
    record({CallKind::teletype, -1, count, true, 0, colour});
}

}  // namespace quillow
