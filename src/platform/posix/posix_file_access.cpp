// POSIX file access of the Unix-style tools: open, read and write on
// descriptors, O_EXCL | O_NOFOLLOW for new files.
#include "platform/file_access.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/errno_codes.h"
#include "platform/posix/host_signals.h"

namespace quillow {

namespace {

// A FileId is the descriptor number itself, with no table between, so an id kept after close may
// come to name a file opened later.
int fd_of(FileId file) { return static_cast<int>(file); }

// O_NOFOLLOW makes a link at the name fail with ELOOP: an entry is there.
ResultCode code_for(int error) {
    if (error == EEXIST || error == ELOOP) return file_code::EXISTS;
    return dos_code_for_errno(error);
}

// When the conversion fails, the result is a LocalTime as default-constructed. The tm fields count
// years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
LocalTime local_time(time_t when) {
    struct tm broken {};
    LocalTime t;
    if (localtime_r(&when, &broken) == nullptr) return t;
    t.year = broken.tm_year + 1900;
    t.month = broken.tm_mon + 1;
    t.day = broken.tm_mday;
    t.hour = broken.tm_hour;
    t.minute = broken.tm_min;
    // A leap second may be given as 60, which is held down to 59.
    t.second = broken.tm_sec > 59 ? 59 : broken.tm_sec;
    return t;
}

class PosixFileAccess final : public FileAccess {
public:
    // A write past the file-size limit fails like any other (no SIGXFSZ),
    // as does one to a closed pipe.
    PosixFileAccess() { ignore_write_signals(); }

    // Anything but a regular file still succeeds here, with regular false and size 0; its
    // descriptor stays open, so the caller must close it.
    Result<OpenedFile> open_read(const char* path) override {
        // O_NONBLOCK: opening a FIFO does not wait for a writer; it is
        // refused as no regular file right after.
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return Result<OpenedFile>::failure(code_for(errno));
        struct stat status;
        if (::fstat(fd, &status) != 0) {
            // Saved first, since close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return Result<OpenedFile>::failure(code_for(error));
        }
        OpenedFile opened;
        opened.file = fd;
        opened.regular = S_ISREG(status.st_mode);
        opened.size = opened.regular ? static_cast<std::uint64_t>(status.st_size) : 0;
        opened.modified = local_time(status.st_mtime);
        if (opened.regular) {
            // Only the opening needed O_NONBLOCK; the mask keeps the other status flags. A failure
            // here is ignored and the file stays usable.
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        return Result<OpenedFile>::success(opened);
    }

    Result<FileId> create_new(const char* path) override {
        // O_EXCL makes the check and the creation one step, so no other process can slip a file in
        // between. The umask still narrows 0666.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return Result<FileId>::failure(code_for(errno));
        return Result<FileId>::success(fd);
    }

    // May return fewer bytes than count; 0 means end of file when count is not 0. Only a call
    // interrupted by a signal is repeated.
    Result<std::uint32_t> read(FileId file, std::uint8_t* buffer, std::uint32_t count) override {
        for (;;) {
            const ssize_t got = ::read(fd_of(file), buffer, count);
            if (got >= 0) return Result<std::uint32_t>::success(static_cast<std::uint32_t>(got));
            if (errno != EINTR) return Result<std::uint32_t>::failure(code_for(errno));
        }
    }

    Status write(FileId file, const std::uint8_t* buffer, std::uint32_t count) override {
        // One call may take only part: of 1000 bytes with 600 taken, the next pass offers the
        // remaining 400. A count of 0 succeeds without a host call.
        while (count > 0) {
            const ssize_t put = ::write(fd_of(file), buffer, count);
            if (put < 0) {
                if (errno == EINTR) continue;
                return Status::failure(code_for(errno));
            }
            // Without this a write that takes nothing would repeat forever.
            if (put == 0) return Status::failure(file_code::DISK_FULL);
            buffer += put;
            count -= static_cast<std::uint32_t>(put);
        }
        return Status::success();
    }

    Status seek(FileId file, std::uint64_t offset) override {
        if (::lseek(fd_of(file), static_cast<off_t>(offset), SEEK_SET) < 0) return Status::failure(code_for(errno));
        return Status::success();
    }

    Status close(FileId file) override {
        return ::close(fd_of(file)) == 0 ? Status::success() : Status::failure(code_for(errno));
    }

    // Removes a link itself, not the file it leads to.
    Status remove(const char* path) override {
        return ::unlink(path) == 0 ? Status::success() : Status::failure(code_for(errno));
    }

    void write_standard(StandardStream stream, const char* text, std::uint32_t count) override {
        const int fd = stream == StandardStream::output ? 1 : 2;
        while (count > 0) {
            const ssize_t put = ::write(fd, text, count);
            if (put < 0 && errno == EINTR) continue;
            // There is no result to report through, so the rest of the text is dropped.
            if (put <= 0) return;
            text += put;
            count -= static_cast<std::uint32_t>(put);
        }
    }
};

}  // namespace

// Points into path, so it lives only as long: "a/b.txt" gives "b.txt", and "a/" an empty name.
const char* file_name_of(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/') name = p + 1;
    return name;
}

FileAccess& host_file_access() {
    // Built on the first call, which is also when the write signals become ignored; later calls
    // share the object.
    static PosixFileAccess access;
    return access;
}

}  // namespace quillow
