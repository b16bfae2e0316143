#include "platform/posix/host_path.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/errno_codes.h"

namespace quillow {

namespace {

bool is_separator(std::uint8_t c) { return c == '\\' || c == '/'; }

std::uint8_t fold(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 0x20) : c; }

// Whole-name equality ignoring ASCII case only; bytes of 80h and above are
// compared as they stand.
bool same_ignoring_case(const char* entry, const char* name, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (entry[i] == '\0' ||
            fold(static_cast<std::uint8_t>(entry[i])) != fold(static_cast<std::uint8_t>(name[i]))) {
            return false;
        }
    }
    return entry[length] == '\0';
}

bool is_dot_or_dot_dot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

void HostPath::set_root(const char* root) {
    if (root[0] == '\0') {
        root = ".";  // never let "" + "/NAME" reach the host's own root
    }
    const std::size_t length = std::strlen(root);
    // Room for at least "/" and a one-byte name and the NUL.
    if (length + 3 > sizeof path_) {
        root_length_ = 0;
        return;
    }
    std::memcpy(path_, root, length + 1);
    root_length_ = length;
    length_ = length;
}

Status HostPath::resolve(const std::uint8_t* dos_path) { return walk(dos_path, false); }

Status HostPath::resolve_parent(const std::uint8_t* dos_path) { return walk(dos_path, true); }

Status HostPath::walk(const std::uint8_t* dos_path, bool keep_last) {
    std::size_t end = 0;
    while (dos_path[end] != 0) {
        ++end;
    }
    while (end > 0 && dos_path[end - 1] == ' ') {
        --end;
    }

    std::size_t i = 0;
    if (end >= 2 && dos_path[1] == ':') {
        if (dos_path[0] != 'C' && dos_path[0] != 'c') {
            return Status::failure(dos_code::INVALID_DRIVE);
        }
        i = 2;
    }
    if (root_length_ == 0) {
        return Status::failure(dos_code::PATH_NOT_FOUND);
    }

    length_ = root_length_;
    path_[length_] = '\0';
    leaf_length_ = 0;
    leaf_[0] = '\0';
    for (;;) {
        while (i < end && is_separator(dos_path[i])) {
            ++i;
        }
        if (i == end) {
            return Status::success();
        }
        const std::size_t start = i;
        while (i < end && !is_separator(dos_path[i])) {
            ++i;
        }
        const std::size_t name_length = i - start;
        std::size_t next = i;
        while (next < end && is_separator(dos_path[next])) {
            ++next;
        }
        if (name_length > NAME_MAX || length_ + 1 + name_length >= sizeof path_) {
            return Status::failure(dos_code::PATH_NOT_FOUND);
        }
        if (keep_last && next == end) {
            std::memcpy(leaf_, dos_path + start, name_length);
            leaf_[name_length] = '\0';
            leaf_length_ = name_length;
            if (is_dot_or_dot_dot(leaf_)) {
                // A directory of its own: walk it, and leave no entry to name.
                path_[length_++] = '/';
                std::memcpy(path_ + length_, leaf_, name_length + 1);
                length_ += name_length;
                leaf_length_ = 0;
                leaf_[0] = '\0';
            }
            return Status::success();
        }

        const std::size_t dir_length = length_;
        path_[length_++] = '/';
        std::memcpy(path_ + length_, dos_path + start, name_length);
        length_ += name_length;
        path_[length_] = '\0';
        if (Status found = find_component(dir_length, next == end); !found.ok) {
            return found;
        }
    }
}

Status HostPath::find_component(std::size_t dir_length, bool last) {
    char* name = path_ + dir_length + 1;
    if (is_dot_or_dot_dot(name)) {
        return Status::success();  // the host walks these itself
    }
    struct stat entry;
    if (::lstat(path_, &entry) == 0) {
        return Status::success();  // the exact name wins
    }
    if (errno != ENOENT) {
        return Status::failure(dos_code_for_errno(errno));
    }
    path_[dir_length] = '\0';
    const int directory = ::open(path_, DIRECTORY_ACCESS | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    path_[dir_length] = '/';
    Result<bool> match = Result<bool>::success(false);
    if (directory >= 0) {
        match = find_case_match(directory, name, length_ - dir_length - 1);
        ::close(directory);
    } else if (error != EACCES) {
        // ENOENT: the directory itself is gone (a dangling link on the way).
        return Status::failure(error == ENOENT ? dos_code::PATH_NOT_FOUND : dos_code_for_errno(error));
    }
    // EACCES: a directory opened for reading that cannot be read, so only
    // the exact name can be found in it, as where it is opened for search.
    if (!match.ok) {
        return match.status();
    }
    if (match.value || last) {
        return Status::success();
    }
    return Status::failure(dos_code::PATH_NOT_FOUND);
}

Result<int> HostPath::open_directory() const {
    const int directory = ::open(path_, DIRECTORY_ACCESS | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        return Result<int>::success(directory);
    }
    if (errno == EACCES && DIRECTORY_ACCESS == O_RDONLY) {
        return Result<int>::success(BY_PATH);  // searchable, perhaps writable, not readable
    }
    // The path was walked already: a directory missing now is one on the way.
    return Result<int>::failure(errno == ENOENT ? dos_code::PATH_NOT_FOUND : dos_code_for_errno(errno));
}

const char* HostPath::entry_name(int directory) {
    if (directory != BY_PATH) {
        return leaf_;
    }
    // Both fit: the walk kept every path within PATH_MAX with its leaf.
    std::memcpy(whole_, path_, length_);
    whole_[length_] = '/';
    std::memcpy(whole_ + length_ + 1, leaf_, leaf_length_ + 1);
    return whole_;
}

Result<bool> HostPath::find_leaf(int directory, struct stat& entry) {
    using R = Result<bool>;
    if (::fstatat(directory, entry_name(directory), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        return R::success(true);  // the exact name wins
    }
    if (errno != ENOENT) {
        return R::failure(dos_code_for_errno(errno));
    }
    if (directory == BY_PATH) {
        return R::success(false);  // it cannot be listed: only the exact name is found
    }
    const R match = find_case_match(directory, leaf_, leaf_length_);
    if (!match.ok || !match.value) {
        return match;
    }
    if (::fstatat(directory, leaf_, &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        return R::success(true);
    }
    // Gone since the listing: as good as never there.
    return errno == ENOENT ? R::success(false) : R::failure(dos_code_for_errno(errno));
}

void HostPath::note_change(const struct stat& before, const struct stat& after, const char* created) {
    names_.note_change(before, after, created, created != nullptr ? std::strlen(created) : 0);
}

Result<bool> HostPath::find_case_match(int directory, char* name, std::size_t length) {
    using R = Result<bool>;
    struct stat status;
    if (::fstat(directory, &status) != 0) {
        return R::failure(dos_code_for_errno(errno));
    }
    // The set answers "none" for certain while the directory is as it was
    // listed; anything else is settled by listing it again.
    if (names_.current_for(status) && !names_.may_hold(name, length)) {
        return R::success(false);
    }
    const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        // EACCES: it cannot be listed, so only the exact name can be found.
        return errno == EACCES ? R::success(false) : R::failure(dos_code_for_errno(errno));
    }
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        const int error = errno;
        ::close(listing);
        return R::failure(dos_code_for_errno(error));
    }

    names_.start(status);  // the status from before the listing: a change during it moves the key
    bool found = false;
    while (const dirent* entry = ::readdir(entries)) {
        names_.add(entry->d_name, std::strlen(entry->d_name));
        if (!same_ignoring_case(entry->d_name, name, length)) {
            continue;
        }
        // strcmp compares as unsigned bytes: "first in byte order".
        if (!found || std::strcmp(entry->d_name, best_) < 0) {
            std::memcpy(best_, entry->d_name, length + 1);
            found = true;
        }
    }
    ::closedir(entries);
    if (found) {
        std::memcpy(name, best_, length);  // same length: only ASCII case differs
    }
    return R::success(found);
}

}  // namespace quillow
