#include "platform/posix/host_platform.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/descriptor_input.h"
#include "platform/posix/errno_codes.h"
#include "platform/posix/posix_file_calls.h"

namespace quillow {

namespace {

// Every host call with 64-bit offsets, sizes, inode numbers and times, as
// the build asks for them (cmake/host.cmake): a 32-bit build then gives a
// 64-bit build's results.
static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8 && sizeof(time_t) == 8,
              "built without the large-file interfaces");

constexpr int FIRST_FILE_FD = 3;  // below it: the host's standard descriptors

}  // namespace

HostPlatform::HostPlatform(const char* root, int input_fd, int output_fd, int screen_fd)
    : HostPlatform(root, input_fd, output_fd, screen_fd, posix_file_calls(), FileMapping::fewer_calls) {}

HostPlatform::HostPlatform(const char* root, int input_fd, int output_fd, int screen_fd, const HostFileCalls& calls,
                           FileMapping mapping)
    : input_fd_(input_fd), output_fd_(output_fd), screen_fd_(screen_fd), files_(calls, mapping) {
    path_.set_root(root != nullptr ? root : "");
}

CommandTail HostPlatform::command_tail() { return tail_.tail(); }

std::uint8_t HostPlatform::dos_major_version() { return 5; }

int HostPlatform::descriptor(Handle handle) const {
    if (handle == STDIN_HANDLE) {
        return input_fd_;
    }
    if (handle == STDOUT_HANDLE) {
        return output_fd_;
    }
    for (const OpenFile& file : open_files_) {
        if (file.fd >= FIRST_FILE_FD && file.fd == handle) {
            return file.fd;
        }
    }
    return -1;
}

std::size_t HostPlatform::slot_of(Handle handle) const {
    // A slot holds a descriptor of 3 or more, or -1 when free: below 3 no
    // slot can match, and above it the descriptor alone is compared.
    if (handle < FIRST_FILE_FD) {
        return MAX_OPEN_FILES;
    }
    for (std::size_t slot = 0; slot < MAX_OPEN_FILES; ++slot) {
        if (open_files_[slot].fd == handle) {
            return slot;
        }
    }
    return MAX_OPEN_FILES;
}

Result<Handle> HostPlatform::adopt(int fd, FileUse use) {
    using R = Result<Handle>;
    // A descriptor below 3 (a standard one left closed by whoever started
    // us) would pass for handle 0 or 1, or take the screen's place.
    if (fd < FIRST_FILE_FD) {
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
    if (fd > INT16_MAX) {
        ::close(fd);
        return R::failure(dos_code::NO_HANDLES);
    }
    for (std::size_t slot = 0; slot < MAX_OPEN_FILES; ++slot) {
        if (open_files_[slot].fd < 0) {
            open_files_[slot] = {fd, status.st_dev, status.st_ino};
            files_.attach(slot, fd, use);
            return R::success(static_cast<Handle>(fd));
        }
    }
    ::close(fd);
    return R::failure(dos_code::NO_HANDLES);
}

bool HostPlatform::in_use(const struct stat& status) const {
    for (const OpenFile& file : open_files_) {
        if (file.fd >= 0 && file.device == status.st_dev && file.inode == status.st_ino) {
            return true;
        }
    }
    // Handles 0 and 1 and the screen count too: a redirected input, listing
    // or screen file must not be replaced under the program.
    for (const int fd : {input_fd_, output_fd_, screen_fd_}) {
        struct stat standard;
        if (fd >= 0 && ::fstat(fd, &standard) == 0 && standard.st_dev == status.st_dev &&
            standard.st_ino == status.st_ino) {
            return true;
        }
    }
    return false;
}

Status HostPlatform::check_replaceable(int directory, const char* name, const struct stat& entry) const {
    // DOS deletes files only; a device, FIFO, socket or directory is refused
    // as DOS refuses to delete a device.
    if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) {
        return Status::failure(dos_code::ACCESS_DENIED);
    }
    // Write permission for no one is DOS's read-only attribute, which even
    // the host's superuser must respect here.
    if (S_ISREG(entry.st_mode) && (entry.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return Status::failure(dos_code::ACCESS_DENIED);
    }
    // DOS refuses to delete a file in use, whatever name, link or case
    // reaches it. Deleting a link removes the link alone, but a link to the
    // open archive is refused as the archive's own name is.
    if (in_use(entry)) {
        return Status::failure(dos_code::ACCESS_DENIED);
    }
    struct stat target;
    if (S_ISLNK(entry.st_mode) && ::fstatat(directory, name, &target, 0) == 0 && in_use(target)) {
        return Status::failure(dos_code::ACCESS_DENIED);
    }
    return Status::success();
}

void HostPlatform::close_directory(int directory) {
    if (directory >= 0) {
        ::close(directory);
    }
}

void HostPlatform::forget_removed() {
    if (removed_.held) {
        close_directory(removed_.directory);
        removed_.held = false;
        removed_.directory = -1;
    }
}

HostPlatform::~HostPlatform() { forget_removed(); }

Result<Handle> HostPlatform::open_read(const std::uint8_t* path) {
    files_.write_out();
    if (Status found = path_.resolve(path); !found.ok) {
        return Result<Handle>::failure(found.code);
    }
    // Never waits: a FIFO without a writer (or a device that would wait for
    // a line) opens at once, and is then read as any other file.
    const int fd = ::open(path_.text(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return Result<Handle>::failure(dos_code_for_errno(errno));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return Result<Handle>::failure(dos_code_for_errno(error));
    }
    return adopt(fd, FileUse::read);
}

Result<Handle> HostPlatform::make_entry(int directory, const char* name) {
    // The set of names follows what the program changes in a directory it
    // holds open; one named by its path cannot be listed anyway.
    struct stat before;
    const bool seen_before = directory != BY_PATH && ::fstat(directory, &before) == 0;
    // A new entry or nothing: never a link followed, never a file truncated.
    const int fd = ::openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return Result<Handle>::failure(errno == EEXIST ? dos_code::ACCESS_DENIED : dos_code_for_errno(errno));
    }
    struct stat after;
    if (seen_before && ::fstat(directory, &after) == 0) {
        path_.note_change(before, after, name);
    }
    return adopt(fd, FileUse::create);
}

// DOS's create would truncate a file that is there; here it makes a new
// entry only: the one the delete of the same path just removed, else the
// name as given when no entry of it is there (in any case).
Result<Handle> HostPlatform::create(const std::uint8_t* path, std::uint16_t /*attributes*/) {
    using R = Result<Handle>;
    files_.write_out();
    if (removed_.held && std::strcmp(reinterpret_cast<const char*>(path), removed_.dos_path) == 0) {
        const R made = make_entry(removed_.directory, removed_.name);
        forget_removed();
        return made;
    }
    forget_removed();
    if (Status found = path_.resolve_parent(path); !found.ok) {
        return R::failure(found.code);
    }
    if (path_.leaf_length() == 0) {
        return R::failure(dos_code::ACCESS_DENIED);  // the path names a directory
    }
    const Result<int> directory = path_.open_directory();
    if (!directory.ok) {
        return R::failure(directory.code);
    }
    struct stat entry;
    const Result<bool> there = path_.find_leaf(directory.value, entry);
    R made = R::failure(there.ok ? dos_code::ACCESS_DENIED : there.code);
    if (there.ok && !there.value) {
        made = make_entry(directory.value, path_.entry_name(directory.value));
    }
    close_directory(directory.value);
    return made;
}

Status HostPlatform::remove(const std::uint8_t* path) {
    files_.write_out();
    forget_removed();
    const std::size_t path_length = std::strlen(reinterpret_cast<const char*>(path));
    if (Status found = path_.resolve_parent(path); !found.ok) {
        return found;
    }
    if (path_.leaf_length() == 0) {
        return Status::failure(dos_code::ACCESS_DENIED);  // the path names a directory
    }
    const Result<int> directory = path_.open_directory();
    if (!directory.ok) {
        return directory.status();
    }
    const int dir = directory.value;
    struct stat entry;
    const Result<bool> there = path_.find_leaf(dir, entry);
    Status done = there.ok ? Status::failure(dos_code::FILE_NOT_FOUND) : there.status();
    const char* name = path_.entry_name(dir);  // after find_leaf: the entry's own spelling
    if (there.ok && there.value) {
        done = check_replaceable(dir, name, entry);
    }
    struct stat before;
    const bool seen_before = done.ok && dir != BY_PATH && ::fstat(dir, &before) == 0;
    if (done.ok && ::unlinkat(dir, name, 0) != 0) {
        done = Status::failure(dos_code_for_errno(errno));
    }
    if (!done.ok) {
        close_directory(dir);
        return done;
    }
    struct stat after;
    if (seen_before && ::fstat(dir, &after) == 0) {
        path_.note_change(before, after, nullptr);
    }
    // Remembered for a create of the same path; a path too long to keep
    // is simply not remembered (the create then makes the name as given).
    if (path_length < sizeof removed_.dos_path) {
        std::memcpy(removed_.dos_path, path, path_length + 1);
        std::strcpy(removed_.name, name);  // fits: entry_name stays within PATH_MAX
        removed_.directory = dir;
        removed_.held = true;
    } else {
        close_directory(dir);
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
    const std::int64_t distance = origin == SeekOrigin::start
                                      ? static_cast<std::int64_t>(offset)
                                      : static_cast<std::int64_t>(static_cast<std::int32_t>(offset));
    const Result<std::uint64_t> position = files_.calls().seek(files_.calls().context, fd, distance, origin);
    if (!position.ok) {
        return R::failure(position.code);
    }
    return R::success(static_cast<std::uint32_t>(position.value));  // DOS's position register is 32 bits
}

// A file the program opened goes straight to its slot (most requests are a
// copy there); every other handle is read_other's.
Result<std::uint16_t> HostPlatform::read(Handle handle, std::uint8_t* buffer, std::uint16_t count) {
    if (const std::size_t slot = slot_of(handle); slot != MAX_OPEN_FILES) {
        return files_.read(slot, buffer, count);
    }
    return read_other(handle, buffer, count);
}

Result<std::uint16_t> HostPlatform::read_other(Handle handle, std::uint8_t* buffer, std::uint16_t count) {
    using R = Result<std::uint16_t>;
    files_.write_out();
    if (handle == STDIN_HANDLE) {
        return input_.read_line(read_descriptor, &input_fd_, buffer, count);
    }
    const int fd = descriptor(handle);
    if (fd < 0) {
        return R::failure(dos_code::INVALID_HANDLE);
    }
    const Result<std::uint32_t> got = files_.calls().read(files_.calls().context, fd, buffer, count);
    return got.ok ? R::success(static_cast<std::uint16_t>(got.value)) : R::failure(got.code);
}

Result<std::uint16_t> HostPlatform::write(Handle handle, const std::uint8_t* buffer, std::uint16_t count) {
    if (const std::size_t slot = slot_of(handle); slot != MAX_OPEN_FILES) {
        return files_.write(slot, buffer, count);
    }
    return write_other(handle, buffer, count);
}

Result<std::uint16_t> HostPlatform::write_other(Handle handle, const std::uint8_t* buffer, std::uint16_t count) {
    using R = Result<std::uint16_t>;
    files_.write_out();
    const int fd = descriptor(handle);
    if (fd < 0) {
        return R::failure(dos_code::INVALID_HANDLE);
    }
    const Result<std::uint32_t> put = files_.calls().write(files_.calls().context, fd, buffer, count);
    return put.ok ? R::success(static_cast<std::uint16_t>(put.value)) : R::failure(put.code);
}

std::uint8_t HostPlatform::current_drive() { return 2; }  // C:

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
