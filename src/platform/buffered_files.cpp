#include "platform/buffered_files.h"

#include <cstring>

namespace quillow {

namespace {

using Count = Result<std::uint16_t>;

std::uint64_t smaller(std::uint64_t a, std::uint64_t b) { return a < b ? a : b; }
std::uint64_t larger(std::uint64_t a, std::uint64_t b) { return a > b ? a : b; }

// DOS seek: an offset from the start is unsigned, the others are signed.
std::int64_t distance_of(SeekOrigin origin, std::uint32_t offset) {
    return origin == SeekOrigin::start ? static_cast<std::int64_t>(offset)
                                       : static_cast<std::int64_t>(static_cast<std::int32_t>(offset));
}

// The host moves at most count bytes, so its counts fit the request's.
Count as_count(const Result<std::uint32_t>& moved) {
    return moved.ok ? Count::success(static_cast<std::uint16_t>(moved.value)) : Count::failure(moved.code);
}

}  // namespace

void BufferedFiles::attach(std::size_t slot, NativeFile native, FileUse use) {
    File file;
    file.native = native;
    file.mode = Mode::direct;
    if (mapping_ == FileMapping::fewer_calls) {
        const Result<FileFacts> facts = calls_.facts(calls_.context, native);
        if (facts.ok && facts.value.regular) {
            if (use == FileUse::read) {
                file.mode = Mode::read_ahead;
                file.size = facts.value.size;
            } else {
                // Made by create: empty, so no byte of it holds room yet.
                file.mode = Mode::gather;
                file.limit = calls_.size_limit(calls_.context);
            }
        }
    }
    files_[slot] = file;
}

ResultCode BufferedFiles::take_pending(File& file) {
    const ResultCode code = file.pending;
    file.pending = 0;
    return code;
}

Status BufferedFiles::write_gathered() {
    if (gathered_by_ == NONE || gather_length_ == 0) {
        return Status::success();
    }
    const File& file = files_[gathered_by_];
    const std::uint32_t length = gather_length_;
    const Result<std::uint32_t> put = calls_.write_at(calls_.context, file.native, gather_start_, gather_block_, length);
    gather_start_ += length;
    gather_length_ = 0;
    if (!put.ok) {
        return Status::failure(put.code);
    }
    // The room was reserved: a short count is a failure the reservation did
    // not prevent, and no retry is made.
    return put.value < length ? Status::failure(dos_code::SHORT_WRITE) : Status::success();
}

Status BufferedFiles::give_back(File& file) {
    if (file.claimed_end <= file.end) {
        return Status::success();
    }
    const Status given = calls_.give_back(calls_.context, file.native, file.claimed_end);
    if (given.ok) {
        file.claimed_end = file.end;
        file.sure_end = file.end;
    }
    return given;
}

void BufferedFiles::settle(std::size_t slot) {
    File& file = files_[slot];
    if (gathered_by_ == slot) {
        const Status written = write_gathered();
        gathered_by_ = NONE;
        if (!written.ok) {
            file.unreserved = true;  // what reached the host is no longer known
            if (file.pending == 0) {
                file.pending = written.code;
            }
        }
    }
    // A failure here leaves the room held; close tries again and reports it.
    (void)give_back(file);
}

void BufferedFiles::write_out() {
    if (gathered_by_ != NONE) {
        settle(gathered_by_);
    }
}

Status BufferedFiles::close(std::size_t slot) {
    write_out();
    File& file = files_[slot];
    Status outcome = Status::success();
    if (file.mode == Mode::gather) {
        if (file.pending != 0) {
            outcome = Status::failure(take_pending(file));
        }
        if (const Status given = give_back(file); !given.ok && outcome.ok) {
            outcome = given;
        }
    }
    if (held_by_ == slot) {
        held_by_ = NONE;
    }
    const Status closed = calls_.close(calls_.context, file.native);
    file = File{};
    return outcome.ok ? closed : outcome;
}

Result<std::uint32_t> BufferedFiles::seek(std::size_t slot, SeekOrigin origin, std::uint32_t offset) {
    using R = Result<std::uint32_t>;
    write_out();
    File& file = files_[slot];
    if (file.mode == Mode::direct) {
        return seek_direct(file.native, origin, offset);
    }
    std::uint64_t base = 0;
    if (origin == SeekOrigin::current) {
        base = file.position;
    } else if (origin == SeekOrigin::end) {
        if (file.mode == Mode::read_ahead) {
            base = file.size;
        } else {  // what reached the host, whatever a failed write-out left
            const Result<FileFacts> facts = calls_.facts(calls_.context, file.native);
            if (!facts.ok) {
                return R::failure(facts.code);
            }
            base = facts.value.size;
        }
    }
    const std::int64_t target = static_cast<std::int64_t>(base) + distance_of(origin, offset);
    if (target < 0) {
        return R::failure(dos_code::GENERAL_FAILURE);  // the host refuses a position before the start
    }
    file.position = static_cast<std::uint64_t>(target);
    return R::success(static_cast<std::uint32_t>(file.position));  // DOS's position register is 32 bits
}

Result<std::uint32_t> BufferedFiles::seek_direct(NativeFile file, SeekOrigin origin, std::uint32_t offset) {
    using R = Result<std::uint32_t>;
    const Result<std::uint64_t> moved = calls_.seek(calls_.context, file, distance_of(origin, offset), origin);
    // DOS's position register is 32 bits.
    return moved.ok ? R::success(static_cast<std::uint32_t>(moved.value)) : R::failure(moved.code);
}

Count BufferedFiles::read_direct(NativeFile file, std::uint8_t* buffer, std::uint16_t count) {
    return as_count(calls_.read(calls_.context, file, buffer, count));
}

Count BufferedFiles::write_direct(NativeFile file, const std::uint8_t* buffer, std::uint16_t count) {
    return as_count(calls_.write(calls_.context, file, buffer, count));
}

Count BufferedFiles::read_cold(std::size_t slot, std::uint8_t* buffer, std::uint16_t count) {
    File& file = files_[slot];
    if (file.mode == Mode::read_ahead) {
        return read_ahead(slot, buffer, count);
    }
    write_out();  // a pipe may make the program wait; a file made here must hold its bytes
    if (file.mode == Mode::direct) {
        return read_direct(file.native, buffer, count);
    }
    const Count got = as_count(calls_.read_at(calls_.context, file.native, file.position, buffer, count));
    if (got.ok) {
        file.position += got.value;
    }
    return got;
}

Count BufferedFiles::read_ahead(std::size_t slot, std::uint8_t* buffer, std::uint16_t count) {
    File& file = files_[slot];
    const std::uint64_t at = file.position;
    // Reads at or past the end (a damaged fork reads on, a byte a request,
    // for as long as its stated length says) need no host call.
    if (count == 0 || at >= file.size) {
        return Count::success(0);
    }
    const std::uint32_t wanted = static_cast<std::uint32_t>(smaller(count, file.size - at));
    const bool held = held_by_ == slot && at >= held_start_ && at + wanted <= held_start_ + held_length_;
    if (!held) {
        held_by_ = NONE;
        const std::uint32_t block = static_cast<std::uint32_t>(smaller(READ_BLOCK, file.size - at));
        const Result<std::uint32_t> got = calls_.read_at(calls_.context, file.native, at, read_block_, block);
        if (!got.ok || got.value < wanted) {
            // Not reported early: this request alone, as one host read gives it.
            const Count direct = as_count(calls_.read_at(calls_.context, file.native, at, buffer, count));
            if (direct.ok) {
                file.position += direct.value;
            }
            return direct;
        }
        held_by_ = slot;
        held_start_ = at;
        held_length_ = got.value;
    }
    std::memcpy(buffer, read_block_ + (at - held_start_), wanted);
    file.position += wanted;
    return Count::success(static_cast<std::uint16_t>(wanted));
}

Count BufferedFiles::write_cold(std::size_t slot, const std::uint8_t* buffer, std::uint16_t count) {
    if (gathered_by_ != NONE && gathered_by_ != slot) {
        write_out();  // a write to another handle
    }
    File& file = files_[slot];
    if (file.mode == Mode::direct) {
        return write_direct(file.native, buffer, count);
    }
    if (file.mode == Mode::gather) {
        return gather(slot, buffer, count);
    }
    // A file opened for reading: the host refuses, as it would directly.
    const Count put = as_count(calls_.write_at(calls_.context, file.native, file.position, buffer, count));
    if (put.ok) {
        file.position += put.value;
    }
    return put;
}

void BufferedFiles::reserve(File& file, std::uint64_t request_end) {
    if (request_end > file.limit) {
        file.unreserved = true;  // never gathered past the file-size limit
        return;
    }
    if (request_end <= file.sure_end) {
        return;
    }
    const std::uint64_t target = smaller(larger(request_end, file.sure_end + RESERVE_STEP), file.limit);
    const Status reserved = calls_.reserve(calls_.context, file.native, file.sure_end, target - file.sure_end);
    file.claimed_end = larger(file.claimed_end, target);
    if (reserved.ok) {
        file.sure_end = target;
    } else {
        file.unreserved = true;  // not supported, or no room: this request and every later one direct
    }
}

Count BufferedFiles::gather(std::size_t slot, const std::uint8_t* buffer, std::uint16_t count) {
    File& file = files_[slot];
    if (file.pending != 0) {
        return Count::failure(take_pending(file));
    }
    if (count == 0) {
        return Count::success(0);  // a write of nothing changes nothing, directly or not
    }
    const std::uint64_t request_end = file.position + count;
    if (!file.unreserved) {
        reserve(file, request_end);
    }
    if (file.unreserved) {
        // Whatever was gathered goes first, and the room back, so the host
        // meets this request as it would meet it directly.
        settle(slot);
        if (file.pending != 0) {
            return Count::failure(take_pending(file));
        }
        const Count put = as_count(calls_.write_at(calls_.context, file.native, file.position, buffer, count));
        if (put.ok) {
            file.position += put.value;
            file.end = larger(file.end, file.position);
        }
        return put;
    }
    if (gathered_by_ == slot && gather_length_ + count > GATHER_BLOCK) {
        if (const Status written = write_gathered(); !written.ok) {
            gathered_by_ = NONE;
            file.unreserved = true;
            (void)give_back(file);
            return Count::failure(written.code);
        }
    }
    if (gathered_by_ != slot || gather_length_ == 0) {
        gathered_by_ = slot;
        gather_start_ = file.position;
        gather_length_ = 0;
    }
    std::memcpy(gather_block_ + gather_length_, buffer, count);
    gather_length_ += count;
    file.position = request_end;
    file.end = larger(file.end, file.position);
    return Count::success(count);
}

}  // namespace quillow
