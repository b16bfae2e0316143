/*
 * Serves file requests with plain POSIX calls: an entry turns the opaque file value back into a
 * descriptor, makes its system call and wraps the outcome. Failures carry errno as a DOS code, so
 * errno has to be read before another call can overwrite it. Transfers report the count the host
 * moved, which may be less than asked, and leave any repetition to the caller. The functions share
 * no state of their own. Reserving and giving back belong together: one sets blocks aside past the
 * file's end, the other releases those the data never reached.
 */
#include "platform/posix/posix_file_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/errno_codes.h"

namespace quillow {

namespace {

int fd_of(NativeFile file) { return static_cast<int>(file); }

// Zero counts as success, so the end of a file reaches the caller as no bytes moved. The narrowing
// loses nothing, since the requests are 32-bit counts themselves.
Result<std::uint32_t> moved(ssize_t count) {
    if (count < 0) {
        return Result<std::uint32_t>::failure(dos_code_for_errno(errno));
    }
    return Result<std::uint32_t>::success(static_cast<std::uint32_t>(count));
}

Status status_of(int result) {
    return result == 0 ? Status::success() : Status::failure(dos_code_for_errno(errno));
}

Result<std::uint32_t> posix_read(void*, NativeFile file, std::uint8_t* buffer, std::uint32_t count) {
    return moved(::read(fd_of(file), buffer, count));
}

Result<std::uint32_t> posix_write(void*, NativeFile file, const std::uint8_t* buffer, std::uint32_t count) {
    return moved(::write(fd_of(file), buffer, count));
}

Result<std::uint64_t> posix_seek(void*, NativeFile file, std::int64_t distance, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::start ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(fd_of(file), static_cast<off_t>(distance), whence);
    if (position < 0) {
        return Result<std::uint64_t>::failure(dos_code_for_errno(errno));
    }
    return Result<std::uint64_t>::success(static_cast<std::uint64_t>(position));
}

// Leaves the descriptor's own position alone, so it can be mixed with posix_seek and posix_read
// without disturbing them.
Result<std::uint32_t> posix_read_at(void*, NativeFile file, std::uint64_t offset, std::uint8_t* buffer,
                                    std::uint32_t count) {
    return moved(::pread(fd_of(file), buffer, count, static_cast<off_t>(offset)));
}

Result<std::uint32_t> posix_write_at(void*, NativeFile file, std::uint64_t offset, const std::uint8_t* buffer,
                                     std::uint32_t count) {
    return moved(::pwrite(fd_of(file), buffer, count, static_cast<off_t>(offset)));
}

Result<FileFacts> posix_facts(void*, NativeFile file) {
    struct stat status;
    if (::fstat(fd_of(file), &status) != 0) {
        return Result<FileFacts>::failure(dos_code_for_errno(errno));
    }
    return Result<FileFacts>::success({S_ISREG(status.st_mode), static_cast<std::uint64_t>(status.st_size)});
}

// Linux reserves blocks past the end without changing the length; other
// POSIX hosts answer "not supported", so their files are written direct.
Status posix_reserve(void*, NativeFile file, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__) && !defined(QUILLOW_POSIX_ONLY)
    // Because the length stays as it was, posix_give_back can still find the real end of the data
    // in st_size.
    return status_of(::fallocate(fd_of(file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                                 static_cast<off_t>(length)));
#else
    (void)file, (void)offset, (void)length;
    return Status::failure(dos_code::GENERAL_FAILURE);
#endif
}

// The room from the file's real end (whatever a failed write left) up to
// reserved_end is punched out; where punching is not supported, a
// truncation to the length drops the blocks past it.
Status posix_give_back(void*, NativeFile file, std::uint64_t reserved_end) {
    struct stat status;
    if (::fstat(fd_of(file), &status) != 0) {
        return Status::failure(dos_code_for_errno(errno));
    }
    const std::uint64_t end = static_cast<std::uint64_t>(status.st_size);
    // Also keeps the unsigned subtraction below from wrapping. With an end of 5000, a reserved_end
    // of 4096 stops here, while 8192 punches 3192 bytes starting at 5000.
    if (reserved_end <= end) {
        return Status::success();
    }
#if defined(__linux__) && !defined(QUILLOW_POSIX_ONLY)
    if (::fallocate(fd_of(file), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, status.st_size,
                    static_cast<off_t>(reserved_end - end)) == 0) {
        return Status::success();
    }
    // Only a file system without hole punching goes on to the truncation; any other error is
    // final.
    if (errno != EOPNOTSUPP) {
        return Status::failure(dos_code_for_errno(errno));
    }
#endif
    return status_of(::ftruncate(fd_of(file), status.st_size));
}

// The soft limit is the one the kernel enforces on writes; a limit that cannot be read counts as
// none.
std::uint64_t posix_size_limit(void*) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return NO_SIZE_LIMIT;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

Status posix_close(void*, NativeFile file) { return status_of(::close(fd_of(file))); }

// Filled by position, so the order must follow the fields of HostFileCalls.
const HostFileCalls POSIX_CALLS = {
    nullptr,        posix_read,  posix_write,     posix_seek,       posix_read_at, posix_write_at,
    posix_facts,    posix_reserve, posix_give_back, posix_size_limit, posix_close,
};

}  // namespace

const HostFileCalls& posix_file_calls() { return POSIX_CALLS; }

}  // namespace quillow
