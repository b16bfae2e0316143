/*
 * Serves DOS-style requests with host calls. Path requests run path_.resolve, then, for create and
 * remove, check_replaceable, then the host call; a descriptor that opens goes to adopt, which
 * records it in a slot of open_files_, attaches it to files_ under the same slot number and
 * returns the descriptor's number as the handle. Later requests find the slot with slot_of and go
 * to files_; the two standard handles use input_fd_ and output_fd_ instead. Requests that touch
 * the host outside a slot call files_.write_out() first, an order to keep when adding one.
 */
#include "platform/host_platform.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_codes.h"
#include "platform/posix_file_calls.h"

namespace quillow {

namespace {

constexpr int FIRST_FILE_FD = 3;  // below it: the host's standard descriptors
constexpr std::uint8_t BLANK = 0x20;

}  // namespace

HostPlatform::HostPlatform(const char* root, int input_fd, int output_fd, int screen_fd)
    : HostPlatform(root, input_fd, output_fd, screen_fd, posix_file_calls(), FileMapping::fewer_calls) {}

// Path requests, adopt and teletype call the host directly, so a replaced calls table does not
// reach them; it serves the transfers, seeks and closes asked for by handle.
HostPlatform::HostPlatform(const char* root, int input_fd, int output_fd, int screen_fd, const HostFileCalls& calls,
                           FileMapping mapping)
    : input_fd_(input_fd), output_fd_(output_fd), screen_fd_(screen_fd), files_(calls, mapping) {
    path_.set_root(root != nullptr ? root : "");
}

// argv holds the arguments after the program's name (the host entry passes
// argc - 1 and argv + 1), so all of them are joined.
void HostPlatform::set_command_tail(int argc, const char* const* argv) {
    std::size_t length = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) {
            // The joining blank needs room as well. Both overflow exits pass a null text with
            // length MAX_TAIL + 1, which is refused on its length before the text is read.
            if (length == MAX_TAIL) {
                set_command_tail_text(nullptr, MAX_TAIL + 1);
                return;
            }
            tail_[length++] = BLANK;
        }
        for (const char* c = argv[i]; *c != '\0'; ++c) {
            if (length == MAX_TAIL) {
                set_command_tail_text(nullptr, MAX_TAIL + 1);
                return;
            }
            tail_[length++] = static_cast<std::uint8_t>(*c);
        }
    }
    // length is at most 32767 here, the largest value a signed 16-bit count holds.
    tail_length_ = static_cast<std::int16_t>(length);
    tail_too_long_ = false;
}

void HostPlatform::set_command_tail_text(const char* text, std::size_t length) {
    if (length > MAX_TAIL) {
        tail_length_ = 0;
        tail_too_long_ = true;
        return;
    }
    // memcpy must not be given a null pointer even for zero bytes, so this test lets an empty tail
    // come with a null text.
    if (length > 0) {
        std::memcpy(tail_.data(), text, length);
    }
    tail_length_ = static_cast<std::int16_t>(length);
    tail_too_long_ = false;
}

CommandTail HostPlatform::command_tail() { return {tail_.data(), tail_length_, tail_too_long_}; }

std::uint8_t HostPlatform::dos_major_version() { return 5; }

// Gives -1 for a handle that is not open, which includes a standard handle after close has set its
// descriptor to -1.
int HostPlatform::descriptor(Handle handle) const {
    if (handle == STDIN_HANDLE) {
        return input_fd_;
    }
    if (handle == STDOUT_HANDLE) {
        return output_fd_;
    }
    for (const OpenFile& file : open_files_) {
        // The first test keeps free slots, whose fd is negative, from matching.
        if (file.fd >= FIRST_FILE_FD && file.fd == handle) {
            return file.fd;
        }
    }
    return -1;
}

// MAX_OPEN_FILES means no such slot; callers compare with it before they index.
std::size_t HostPlatform::slot_of(Handle handle) const {
    for (std::size_t slot = 0; slot < MAX_OPEN_FILES; ++slot) {
        if (open_files_[slot].fd >= FIRST_FILE_FD && open_files_[slot].fd == handle) {
            return slot;
        }
    }
    return MAX_OPEN_FILES;
}

// Takes over fd: each failure path closes it, so callers have nothing to release.
Result<Handle> HostPlatform::adopt(int fd, FileUse use) {
    using R = Result<Handle>;
    // A descriptor below 3 (a standard one left closed by whoever started
    // us) would pass for handle 0 or 1, or take the screen's place.
    if (fd < FIRST_FILE_FD) {
        // Gives the lowest free descriptor from 3 up: fd 0 may become 3, and the original is then
        // closed. errno is saved first because close can change it.
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, FIRST_FILE_FD);
        const int error = errno;
        ::close(fd);
        if (moved < 0) {
            return R::failure(dos_code_for_errno(error));
        }
        fd = moved;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return R::failure(dos_code_for_errno(error));
    }
    if (S_ISDIR(status.st_mode)) {  // the host opens directories; DOS refuses them
        ::close(fd);
        return R::failure(dos_code::ACCESS_DENIED);
    }
    // The handle is the descriptor's own number, so one above 32767 has no handle to stand for it.
    if (fd > INT16_MAX) {
        ::close(fd);
        return R::failure(dos_code::NO_HANDLES);
    }
    for (std::size_t slot = 0; slot < MAX_OPEN_FILES; ++slot) {
        if (open_files_[slot].fd < 0) {
            // Device and inode identify the file whatever its name; check_replaceable compares
            // them later.
            open_files_[slot] = {fd, status.st_dev, status.st_ino};
            files_.attach(slot, fd, use);
            return R::success(static_cast<Handle>(fd));
        }
    }
    ::close(fd);
    return R::failure(dos_code::NO_HANDLES);
}

Status HostPlatform::check_replaceable(const char* path) const {
    struct stat status;
    // stat follows links, so a link is judged by the file it leads to.
    if (::stat(path, &status) != 0) {
        return Status::success();  // nothing there to protect; the request itself reports
    }
    // Write permission for no one is DOS's read-only attribute, which even
    // the host's superuser must respect here.
    if (S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // Reached with mode 0444, which has none of the 0222 bits; 0644 keeps 0200 and goes on.
        return Status::failure(dos_code::ACCESS_DENIED);
    }
    // DOS refuses to delete or overwrite a file in use, whatever name, link
    // or case reaches it. Handles 0 and 1 count too: a redirected input or
    // listing file must not be truncated under the program.
    for (const OpenFile& file : open_files_) {
        if (file.fd >= 0 && file.device == status.st_dev && file.inode == status.st_ino) {
            return Status::failure(dos_code::ACCESS_DENIED);
        }
    }
    for (const int fd : {input_fd_, output_fd_}) {
        struct stat standard;
        if (fd >= 0 && ::fstat(fd, &standard) == 0 && standard.st_dev == status.st_dev &&
            standard.st_ino == status.st_ino) {
            return Status::failure(dos_code::ACCESS_DENIED);
        }
    }
    return Status::success();
}

Result<Handle> HostPlatform::open_read(const std::uint8_t* path) {
    files_.write_out();
    if (Status found = path_.resolve(path); !found.ok) {
        return Result<Handle>::failure(found.code);
    }
    // O_NOCTTY keeps a terminal opened by name from becoming the program's controlling terminal.
    const int fd = ::open(path_.text(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return Result<Handle>::failure(dos_code_for_errno(errno));
    }
    return adopt(fd, FileUse::read);
}

Result<Handle> HostPlatform::create(const std::uint8_t* path, std::uint16_t /*attributes*/) {
    files_.write_out();
    if (Status found = path_.resolve(path); !found.ok) {
        return Result<Handle>::failure(found.code);
    }
    if (Status allowed = check_replaceable(path_.text()); !allowed.ok) {
        return Result<Handle>::failure(allowed.code);
    }
    // O_TRUNC empties an existing file during the open itself, so check_replaceable has to run
    // before it. resolve has already put in an existing entry's spelling: creating README where
    // only Readme exists overwrites Readme.
    const int fd = ::open(path_.text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return Result<Handle>::failure(dos_code_for_errno(errno));
    }
    return adopt(fd, FileUse::create);
}

Status HostPlatform::remove(const std::uint8_t* path) {
    files_.write_out();
    if (Status found = path_.resolve(path); !found.ok) {
        return found;
    }
    if (Status allowed = check_replaceable(path_.text()); !allowed.ok) {
        return allowed;
    }
    if (::unlink(path_.text()) != 0) {
        return Status::failure(dos_code_for_errno(errno));
    }
    return Status::success();
}

Status HostPlatform::close(Handle handle) {
    files_.write_out();
    int fd = -1;
    if (handle == STDIN_HANDLE) {
        fd = input_fd_;
        input_fd_ = -1;
    } else if (handle == STDOUT_HANDLE) {
        fd = output_fd_;
        output_fd_ = -1;
    } else {
        const std::size_t slot = slot_of(handle);
        if (slot == MAX_OPEN_FILES) {
            return Status::failure(dos_code::INVALID_HANDLE);
        }
        // The slot is freed before the close, so the handle is gone even when files_ reports a
        // failure.
        open_files_[slot] = OpenFile{};
        return files_.close(slot);  // the descriptor is released even when close reports an error
    }
    return files_.calls().close(files_.calls().context, fd);
}

Result<std::uint32_t> HostPlatform::seek(Handle handle, SeekOrigin origin, std::uint32_t offset) {
    using R = Result<std::uint32_t>;
    if (const std::size_t slot = slot_of(handle); slot != MAX_OPEN_FILES) {
        return files_.seek(slot, origin, offset);
    }
    files_.write_out();
    const int fd = descriptor(handle);
    if (fd < 0) {
        return R::failure(dos_code::INVALID_HANDLE);
    }
    // From the start the offset is unsigned, so FFFFFFFEh means 4294967294; from the other origins
    // it is signed, and the same bits mean -2.
    const std::int64_t distance = origin == SeekOrigin::start
                                      ? static_cast<std::int64_t>(offset)
                                      : static_cast<std::int64_t>(static_cast<std::int32_t>(offset));
    const Result<std::uint64_t> position = files_.calls().seek(files_.calls().context, fd, distance, origin);
    if (!position.ok) {
        return R::failure(position.code);
    }
    return R::success(static_cast<std::uint32_t>(position.value));  // DOS's position register is 32 bits
}

Result<std::uint16_t> HostPlatform::read(Handle handle, std::uint8_t* buffer, std::uint16_t count) {
    using R = Result<std::uint16_t>;
    if (const std::size_t slot = slot_of(handle); slot != MAX_OPEN_FILES) {
        return files_.read(slot, buffer, count);
    }
    files_.write_out();
    if (handle == STDIN_HANDLE) {
        return input_.read_line(input_fd_, buffer, count);
    }
    // Slots and standard input are already served, so only STDOUT_HANDLE can find a descriptor
    // here.
    const int fd = descriptor(handle);
    if (fd < 0) {
        return R::failure(dos_code::INVALID_HANDLE);
    }
    const Result<std::uint32_t> got = files_.calls().read(files_.calls().context, fd, buffer, count);
    // The call moves at most count bytes, so the result fits 16 bits.
    return got.ok ? R::success(static_cast<std::uint16_t>(got.value)) : R::failure(got.code);
}

Result<std::uint16_t> HostPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) {
    using R = Result<std::uint16_t>;
    if (const std::size_t slot = slot_of(handle); slot != MAX_OPEN_FILES) {
        return files_.write(slot, buffer, count);
    }
    files_.write_out();
    const int fd = descriptor(handle);
    if (fd < 0) {
        return R::failure(dos_code::INVALID_HANDLE);
    }
    // One host call per request: a short count is returned as it is, not retried.
    const Result<std::uint32_t> put = files_.calls().write(files_.calls().context, fd, buffer, count);
    return put.ok ? R::success(static_cast<std::uint16_t>(put.value)) : R::failure(put.code);
}

std::uint8_t HostPlatform::current_drive() { return 2; }  // C:

// Drives count from 1 here, so C: is 3, while current_drive counts from 0 and gives 2.
bool HostPlatform::current_directory(std::uint8_t drive, std::uint8_t* directory) {
    if (drive != 0 && drive != 3) {  // 0: the default drive, which is C:
        return false;
    }
    directory[0] = 0;  // the root of C:
    return true;
}

std::uint8_t HostPlatform::video_mode() { return 3; }  // 80x25 text: the console prints in colour 0

std::uint8_t HostPlatform::active_page() { return 0; }

void HostPlatform::teletype(const std::uint8_t* text, std::uint16_t count, std::uint8_t /*page*/,
                            std::uint8_t /*colour*/) {
    files_.write_out();
    // The screen takes the whole run or, when it is gone, nothing more:
    // output to the screen cannot fail.
    std::size_t done = 0;
    // write may take only part: with count 10 and 4 bytes taken, the next call offers 6 from text
    // + 4. An interrupted call is repeated; any other error or a zero result drops the rest.
    while (done < count) {
        const ssize_t put = ::write(screen_fd_, text + done, count - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return;
        }
        done += static_cast<std::size_t>(put);
    }
}

}  // namespace quillow
