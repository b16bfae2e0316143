/*
 * Puts a made-up disk between a test and real files. Each static function in the table recovers
 * its FaultWorld from the context, logs the call through injected, cuts the request down to what
 * the rules allow, and hands the rest to the POSIX calls. Writes, reservations, give_back and
 * close share one account of room: a count per open file in held_ and the total in used_. The
 * length of the log also picks the call to fail, so a new table function must call injected
 * exactly once.
 */
#include "support/fault_world.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_codes.h"
#include "platform/posix_file_calls.h"

namespace quillow::test {

namespace {

int fd_of(NativeFile file) { return static_cast<int>(file); }

// A failed fstat gives 0, so such a file is treated as empty.
std::uint64_t real_size(NativeFile file) {
    struct stat status;
    return ::fstat(fd_of(file), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

template <typename T>
Result<T> failed(int error) {
    return Result<T>::failure(dos_code_for_errno(error));
}

}  // namespace

const char* host_call_name(HostCall call) {
    // Indexed directly by the enumerator's value, with no range check: the order here must stay
    // that of HostCall.
    static const char* const names[] = {"read",  "write",   "seek",      "read_at",    "write_at",
                                        "facts", "reserve", "give_back", "size_limit", "close"};
    return names[static_cast<int>(call)];
}

FaultWorld::FaultWorld(const WorldRules& rules, const InjectedFault& fault)
    : rules_(rules), fault_(fault), real_(posix_file_calls()) {
    // The table carries this object's address as its context, which self() casts back, so the
    // world must outlive every user of calls().
    calls_ = {this, read, write, seek, read_at, write_at, facts, reserve, give_back, size_limit, close};
}

// The record is pushed before the test, so log_.size() is the 1-based number of the current call:
// with nth 3 and two calls logged, the next push makes 3 and matches.
bool FaultWorld::injected(HostCall call, std::uint64_t offset, std::uint64_t count) {
    log_.push_back({call, offset, count});
    if (fault_.nth == 0 || log_.size() != fault_.nth || call == HostCall::size_limit) {
        return false;  // the size limit cannot fail
    }
    const bool moves = call == HostCall::read || call == HostCall::write || call == HostCall::read_at ||
                       call == HostCall::write_at;
    // Only calls that move bytes can be shortened. If the nth call is of another kind it runs
    // normally, and fault_met_ stays false.
    if (fault_.shorten && !moves) {
        return false;
    }
    fault_met_ = true;
    // Callers must take errno at once, before another system call can replace it.
    errno = fault_.error;
    return true;
}

// Rounds up to whole units: with a unit of 4096, 1 gives 4096, 4096 stays and 4097 gives 8192.
// room_unit must not be 0.
std::uint64_t FaultWorld::units(std::uint64_t bytes) const {
    return (bytes + rules_.room_unit - 1) / rules_.room_unit * rules_.room_unit;
}

// The entry is created on first use and its bytes are not added to used_. The reference stays
// valid while other files come and go, since map nodes do not move; close erases it.
FaultWorld::Held& FaultWorld::held(NativeFile file) {
    auto found = held_.find(file);
    if (found == held_.end()) {
        // What a file holds when the world first meets it was there before the run.
        found = held_.emplace(file, Held{units(real_size(file))}).first;
    }
    return found->second;
}

// Applies the size limit, the failing offset and the room in turn, each one only lowering n. An
// error is set only when not even the first byte may pass; otherwise the caller gets a short
// count. With a size limit of 1000, 100 bytes at 950 become 50.
std::uint32_t FaultWorld::writable(NativeFile file, std::uint64_t offset, std::uint32_t count, int& error) {
    std::uint64_t n = count;
    // Tested before the subtraction below, which is unsigned and would wrap for an offset past the
    // limit.
    if (offset >= rules_.size_limit) {
        error = EFBIG;
        return 0;
    }
    n = std::min<std::uint64_t>(n, rules_.size_limit - offset);
    if (offset >= rules_.write_fails_from) {
        error = EIO;
        return 0;
    }
    n = std::min<std::uint64_t>(n, rules_.write_fails_from - offset);
    if (rules_.room != WorldRules::UNLIMITED && n > 0) {
        const std::uint64_t left = rules_.room > used_ ? rules_.room - used_ : 0;
        // Room the file already counts can be rewritten even on a full disk; beyond it only whole
        // free units help. With room 10000, unit 4096, nothing used and 4096 counted, two units
        // are free and usable_end is 12288, so 1000 bytes at 12000 are cut to 288.
        const std::uint64_t usable_end = held(file).counted + left / rules_.room_unit * rules_.room_unit;
        n = usable_end > offset ? std::min<std::uint64_t>(n, usable_end - offset) : 0;
        if (n == 0) {
            error = rules_.no_room_errno != 0 ? rules_.no_room_errno : ENOSPC;
            return 0;
        }
    }
    return static_cast<std::uint32_t>(n);
}

// Bytes before the failing offset are still delivered: with read_fails_from 100, 20 bytes at 90
// become 10, and the next read, at 100, gets EIO.
std::uint32_t FaultWorld::readable(std::uint64_t offset, std::uint32_t count, int& error) const {
    if (offset >= rules_.read_fails_from) {
        error = EIO;
        return 0;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, rules_.read_fails_from - offset));
}

// Charges only growth past what the file already counts, up to end, so a hole before the written
// bytes is charged too. With a unit of 4096 and 4096 counted, an end of 5000 adds 4096 to used_.
void FaultWorld::account_written(NativeFile file, std::uint64_t end) {
    Held& h = held(file);
    if (units(end) > h.counted) {
        used_ += units(end) - h.counted;
        h.counted = units(end);
    }
}

Result<std::uint32_t> FaultWorld::read_at(void* context, NativeFile file, std::uint64_t offset, std::uint8_t* buffer,
                                          std::uint32_t count) {
    FaultWorld& w = self(context);
    if (w.injected(HostCall::read_at, offset, count)) {
        if (!w.fault_.shorten) return failed<std::uint32_t>(errno);
        // Rounded down, so 7 bytes become 3 and a single byte becomes 0.
        count /= 2;
    }
    if (offset >= real_size(file)) {
        return Result<std::uint32_t>::success(0);  // the end of the file reads nothing, error or not
    }
    int error = 0;
    const std::uint32_t n = w.readable(offset, count, error);
    if (n == 0 && error != 0) return failed<std::uint32_t>(error);
    return w.real_.read_at(nullptr, file, offset, buffer, n);
}

Result<std::uint32_t> FaultWorld::read(void* context, NativeFile file, std::uint8_t* buffer, std::uint32_t count) {
    FaultWorld& w = self(context);
    // Logged without offset or count: both stay 0 in the record.
    if (w.injected(HostCall::read)) {
        if (!w.fault_.shorten) return failed<std::uint32_t>(errno);
        count /= 2;
    }
    // Asks for the current position without moving it; on a pipe lseek fails, and the read goes
    // through with no limits applied.
    const off_t at = ::lseek(fd_of(file), 0, SEEK_CUR);
    if (at < 0 || static_cast<std::uint64_t>(at) >= real_size(file)) {
        return w.real_.read(nullptr, file, buffer, count);  // a pipe, or the end of the file
    }
    int error = 0;
    const std::uint32_t n = w.readable(static_cast<std::uint64_t>(at), count, error);
    if (n == 0 && error != 0) return failed<std::uint32_t>(error);
    return w.real_.read(nullptr, file, buffer, n);
}

Result<std::uint32_t> FaultWorld::write_at(void* context, NativeFile file, std::uint64_t offset,
                                           const std::uint8_t* buffer, std::uint32_t count) {
    FaultWorld& w = self(context);
    if (w.injected(HostCall::write_at, offset, count)) {
        if (!w.fault_.shorten) return failed<std::uint32_t>(errno);
        count /= 2;
    }
    int error = 0;
    // An empty write, asked for or halved down from 1, skips the limits; writable would otherwise
    // report an error for it at or past a limit.
    const std::uint32_t n = count == 0 ? 0 : w.writable(file, offset, count, error);
    if (n == 0 && error != 0) return failed<std::uint32_t>(error);
    const Result<std::uint32_t> put = w.real_.write_at(nullptr, file, offset, buffer, n);
    // Accounts for what the host really wrote, which may be less than n.
    if (put.ok) w.account_written(file, offset + put.value);
    return put;
}

Result<std::uint32_t> FaultWorld::write(void* context, NativeFile file, const std::uint8_t* buffer,
                                        std::uint32_t count) {
    FaultWorld& w = self(context);
    if (w.injected(HostCall::write)) {
        if (!w.fault_.shorten) return failed<std::uint32_t>(errno);
        count /= 2;
    }
    // Taken before the write, which moves the position; the end to account for is this plus the
    // bytes written.
    const off_t at = ::lseek(fd_of(file), 0, SEEK_CUR);
    if (at < 0) {
        return w.real_.write(nullptr, file, buffer, count);  // a pipe: no world of files there
    }
    int error = 0;
    const std::uint32_t n = count == 0 ? 0 : w.writable(file, static_cast<std::uint64_t>(at), count, error);
    if (n == 0 && error != 0) return failed<std::uint32_t>(error);
    const Result<std::uint32_t> put = w.real_.write(nullptr, file, buffer, n);
    if (put.ok) w.account_written(file, static_cast<std::uint64_t>(at) + put.value);
    return put;
}

Result<std::uint64_t> FaultWorld::seek(void* context, NativeFile file, std::int64_t distance, SeekOrigin origin) {
    FaultWorld& w = self(context);
    if (w.injected(HostCall::seek)) return failed<std::uint64_t>(errno);
    return w.real_.seek(nullptr, file, distance, origin);
}

Result<FileFacts> FaultWorld::facts(void* context, NativeFile file) {
    FaultWorld& w = self(context);
    if (w.injected(HostCall::facts)) return failed<FileFacts>(errno);
    return w.real_.facts(nullptr, file);
}

Status FaultWorld::reserve(void* context, NativeFile file, std::uint64_t offset, std::uint64_t length) {
    FaultWorld& w = self(context);
    if (w.injected(HostCall::reserve, offset, length)) return Status::failure(dos_code_for_errno(errno));
    // These two settings refuse every reservation, however much room is left.
    if (w.rules_.reservation != Reservation::works) {
        return Status::failure(dos_code_for_errno(w.rules_.reservation == Reservation::unsupported ? EOPNOTSUPP : ENOSPC));
    }
    const std::uint64_t end = offset + length;
    if (end > w.rules_.size_limit) return Status::failure(dos_code_for_errno(EFBIG));
    if (w.rules_.room != WorldRules::UNLIMITED) {
        const std::uint64_t counted = w.held(file).counted;
        const std::uint64_t need = w.units(end) > counted ? w.units(end) - counted : 0;
        const std::uint64_t left = w.rules_.room > w.used_ ? w.rules_.room - w.used_ : 0;
        // All or nothing, unlike a write, which may be cut short to fit.
        if (need > left) {
            return Status::failure(dos_code_for_errno(w.rules_.no_room_errno != 0 ? w.rules_.no_room_errno : ENOSPC));
        }
    }
    // The reservation exists only in this account: no host call is made, and the real file keeps
    // its size.
    w.account_written(file, end);
    return Status::success();
}

// Lowers the file's count to the units its real size needs, so the file should have its final size
// by now. With a unit of 4096, 12288 reserved and 5000 bytes in the file, 8192 are kept and 4096
// return to used_.
Status FaultWorld::give_back(void* context, NativeFile file, std::uint64_t /*reserved_end*/) {
    FaultWorld& w = self(context);
    if (w.injected(HostCall::give_back)) return Status::failure(dos_code_for_errno(errno));
    Held& h = w.held(file);
    const std::uint64_t kept = w.units(real_size(file));
    if (h.counted > kept) {
        w.used_ -= h.counted - kept;
        h.counted = kept;
    }
    return Status::success();
}

std::uint64_t FaultWorld::size_limit(void* context) {
    FaultWorld& w = self(context);
    (void)w.injected(HostCall::size_limit);
    // The rules and the table each have their own constant for no limit, so one is translated to
    // the other.
    return w.rules_.size_limit == WorldRules::UNLIMITED ? NO_SIZE_LIMIT : w.rules_.size_limit;
}

Status FaultWorld::close(void* context, NativeFile file) {
    FaultWorld& w = self(context);
    const bool fails = w.injected(HostCall::close);
    // Saved now because the fstat and the real close below may change errno.
    const int error = errno;
    // Must come before the real close, as real_size needs an open descriptor.
    if (w.held(file).counted > w.units(real_size(file))) ++w.closed_with_room_held_;
    // The system may give the same descriptor number to the next file opened, which would
    // otherwise inherit this count. used_ is left alone: a closed file still takes its room.
    w.held_.erase(file);
    const Status closed = w.real_.close(nullptr, file);  // released even when the fault says otherwise
    return fails ? Status::failure(dos_code_for_errno(error)) : closed;
}

}  // namespace quillow::test
