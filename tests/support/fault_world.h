// A table of host file calls for tests: forwards to the POSIX calls around
// real files and makes up the world they meet: a disk or a quota that holds
// so many bytes, a file-size limit, reads failing (EIO) from a byte on,
// writes failing from a byte on, a reservation call that is not supported or
// refused. Both the direct mapping and the program's meet the same world.
// It can also fail its nth call, of any kind, with an errno or a short count,
// and it logs every call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/host_file_calls.h"

namespace quillow::test {

enum class HostCall : std::uint8_t { read, write, seek, read_at, write_at, facts, reserve, give_back, size_limit, close };
const char* host_call_name(HostCall call);

struct HostCallRecord {
    HostCall call{};
    std::uint64_t offset = 0;  // reads and writes at an offset, reserve: where
    std::uint64_t count = 0;   // bytes asked (reserve: its length)
};

enum class Reservation : std::uint8_t { works, unsupported, refused };

struct WorldRules {
    static constexpr std::uint64_t UNLIMITED = UINT64_MAX;
    std::uint64_t room = UNLIMITED;         // bytes the files written may take, all together
    std::uint32_t room_unit = 1;            // room counts in units of this (a disk's 4096-byte blocks)
    int no_room_errno = 0;                  // ENOSPC (a disk) or EDQUOT (a quota); 0: ENOSPC
    std::uint64_t size_limit = UNLIMITED;   // the file-size limit (writes past it: EFBIG or a short count)
    std::uint64_t read_fails_from = UNLIMITED;   // reads of a byte at or past this offset: EIO
    std::uint64_t write_fails_from = UNLIMITED;  // writes of a byte at or past this offset: EIO
    Reservation reservation = Reservation::works;
};

struct InjectedFault {
    std::uint32_t nth = 0;     // the nth call of the table (1-based, all kinds counted); 0: none
    int error = 0;             // fails with this errno, or
    bool shorten = false;      // moves half of what is asked (rounded down), really
};

class FaultWorld {
public:
    explicit FaultWorld(const WorldRules& rules, const InjectedFault& fault = {});
    FaultWorld(const FaultWorld&) = delete;
    FaultWorld& operator=(const FaultWorld&) = delete;

    const HostFileCalls& calls() const { return calls_; }
    // Every call so far, in order.
    const std::vector<HostCallRecord>& log() const { return log_; }
    bool fault_met() const { return fault_met_; }
    // Files closed with room still counted past their end.
    int closed_with_room_held() const { return closed_with_room_held_; }
    std::uint64_t room_used() const { return used_; }

private:
    struct Held {
        std::uint64_t counted = 0;  // room this file takes, in bytes (whole units)
    };

    // Counts the call; true when it is the injected fault (and sets errno).
    bool injected(HostCall call, std::uint64_t offset = 0, std::uint64_t count = 0);
    std::uint64_t units(std::uint64_t bytes) const;
    Held& held(NativeFile file);
    // How many of count bytes at offset the world lets through; 0 with
    // errno set when none.
    std::uint32_t writable(NativeFile file, std::uint64_t offset, std::uint32_t count, int& error);
    std::uint32_t readable(std::uint64_t offset, std::uint32_t count, int& error) const;
    void account_written(NativeFile file, std::uint64_t end);

    static FaultWorld& self(void* context) { return *static_cast<FaultWorld*>(context); }
    static Result<std::uint32_t> read(void*, NativeFile, std::uint8_t*, std::uint32_t);
    static Result<std::uint32_t> write(void*, NativeFile, const std::uint8_t*, std::uint32_t);
    static Result<std::uint64_t> seek(void*, NativeFile, std::int64_t, SeekOrigin);
    static Result<std::uint32_t> read_at(void*, NativeFile, std::uint64_t, std::uint8_t*, std::uint32_t);
    static Result<std::uint32_t> write_at(void*, NativeFile, std::uint64_t, const std::uint8_t*, std::uint32_t);
    static Result<FileFacts> facts(void*, NativeFile);
    static Status reserve(void*, NativeFile, std::uint64_t, std::uint64_t);
    static Status give_back(void*, NativeFile, std::uint64_t);
    static std::uint64_t size_limit(void*);
    static Status close(void*, NativeFile);

    WorldRules rules_;
    InjectedFault fault_;
    HostFileCalls calls_;
    const HostFileCalls& real_;
    std::map<NativeFile, Held> held_;
    std::uint64_t used_ = 0;  // room taken by all files, in bytes
    std::vector<HostCallRecord> log_;
    bool fault_met_ = false;
    int closed_with_room_held_ = 0;
};

}  // namespace quillow::test
