#include "platform/posix/posix_platform.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr NativeFile CLOSED = -1;  // no descriptor

int descriptor_of(NativeFile file) { return static_cast<int>(file); }

}  // namespace

PosixPlatform::PosixPlatform(const char* root, int input_fd, int output_fd, int screen_fd)
    : PosixPlatform(root, input_fd, output_fd, screen_fd, posix_file_calls(), FileMapping::fewer_calls) {}

PosixPlatform::PosixPlatform(const char* root, int input_fd, int output_fd, int screen_fd,
                             const HostFileCalls& calls, FileMapping mapping)
    : PlatformCore(input_fd, output_fd, CLOSED, calls, mapping), screen_fd_(screen_fd) {
    path_.set_root(root != nullptr ? root : "");
}

Result<Handle> PosixPlatform::adopt(int fd, FileUse use) {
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
    const std::size_t slot = free_slot();
    if (slot == NO_SLOT) {
        ::close(fd);
        return R::failure(dos_code::NO_HANDLES);
    }
    identities_[slot] = {status.st_dev, status.st_ino};
    attach(slot, static_cast<Handle>(fd), fd, use);
    return R::success(static_cast<Handle>(fd));
}

bool PosixPlatform::in_use(const struct stat& status) const {
    for (std::size_t slot = 0; slot < MAX_FILES; ++slot) {
        if (slot_taken(slot) && identities_[slot].device == status.st_dev && identities_[slot].inode == status.st_ino) {
            return true;
        }
    }
    // Handles 0 and 1 and the screen count too: a redirected input, listing
    // or screen file must not be replaced under the program.
    for (const int fd : {descriptor_of(standard_file(STDIN_HANDLE)), descriptor_of(standard_file(STDOUT_HANDLE)),
                         screen_fd_}) {
        struct stat standard;
        if (fd >= 0 && ::fstat(fd, &standard) == 0 && standard.st_dev == status.st_dev &&
            standard.st_ino == status.st_ino) {
            return true;
        }
    }
    return false;
}

Status PosixPlatform::check_replaceable(int directory, const char* name, const struct stat& entry) const {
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

void PosixPlatform::close_directory(int directory) {
    if (directory >= 0) {
        ::close(directory);
    }
}

void PosixPlatform::forget_removed() {
    if (removed_.held) {
        close_directory(removed_.directory);
        removed_.held = false;
        removed_.directory = -1;
    }
}

PosixPlatform::~PosixPlatform() { forget_removed(); }

Result<Handle> PosixPlatform::open_host(const std::uint8_t* path) {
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

Result<Handle> PosixPlatform::make_entry(int directory, const char* name) {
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

Result<Handle> PosixPlatform::create_host(const std::uint8_t* path) {
    using R = Result<Handle>;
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

Status PosixPlatform::remove_host(const std::uint8_t* path) {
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

Result<std::uint16_t> PosixPlatform::read_input(NativeFile input, std::uint8_t* buffer, std::uint16_t capacity) {
    const ssize_t got = ::read(descriptor_of(input), buffer, capacity);
    if (got < 0) {
        return Result<std::uint16_t>::failure(dos_code_for_errno(errno));
    }
    return Result<std::uint16_t>::success(static_cast<std::uint16_t>(got));
}

bool PosixPlatform::directory_host(std::uint8_t drive, std::uint8_t* directory) {
    if (drive != 0 && drive != 3) {  // 0: the default drive, which is C:
        return false;
    }
    directory[0] = 0;  // the root of C:
    return true;
}

std::uint32_t PosixPlatform::write_screen(const std::uint8_t* text, std::uint32_t count) {
    for (;;) {
        const ssize_t put = ::write(screen_fd_, text, count);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        return put > 0 ? static_cast<std::uint32_t>(put) : 0;
    }
}

}  // namespace quillow
