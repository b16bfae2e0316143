/*
 * Builds a host path from a DOS path, one component at a time, in the single buffer path_. resolve
 * starts from the root left by set_root, appends each name and lets find_component confirm it with
 * lstat or, when it is missing, have find_case_match scan the directory and overwrite it with the
 * entry's own spelling. A rewritten name has the same length, so length_ stays right for the next
 * component. set_root must come before resolve, since a root length of 0 fails each path that
 * passes the drive check.
 */
#include "platform/host_path.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/dos_codes.h"

namespace quillow {

namespace {

bool is_separator(std::uint8_t c) { return c == '\\' || c == '/'; }

std::uint8_t fold(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 0x20) : c; }

// Whole-name equality ignoring ASCII case only; bytes of 80h and above are
// compared as they stand.
bool same_ignoring_case(const char* entry, const char* name, std::size_t length) {
    // A shorter entry ends the loop at its NUL, so nothing past it is read; a longer one is caught
    // after the loop: for the name AB, entry abc has c at index 2, not NUL.
    for (std::size_t i = 0; i < length; ++i) {
        if (entry[i] == '\0' ||
            fold(static_cast<std::uint8_t>(entry[i])) != fold(static_cast<std::uint8_t>(name[i]))) {
            return false;
        }
    }
    return entry[length] == '\0';
}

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

Status HostPath::resolve(const std::uint8_t* dos_path) {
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

    // Only bytes past the root are overwritten while resolving, so cutting back to its length
    // drops the previous result.
    length_ = root_length_;
    path_[length_] = '\0';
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
        // The slash, the name and the NUL must fit: with a 4096-byte path_ and length_ 4000, a
        // 94-byte name ends at 4095 and fits, a 95-byte one does not. The NAME_MAX bound also
        // keeps best_ from overflowing.
        if (name_length > NAME_MAX || length_ + 1 + name_length >= sizeof path_) {
            return Status::failure(dos_code::PATH_NOT_FOUND);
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
    const char* name = path_ + dir_length + 1;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return Status::success();  // the host walks these itself
    }
    struct stat entry;
    // lstat does not follow links, so a dangling link counts as an exact match.
    if (::lstat(path_, &entry) == 0) {
        return Status::success();  // the exact name wins
    }
    if (errno != ENOENT) {
        return Status::failure(dos_code_for_errno(errno));
    }
    const Result<bool> match = find_case_match(dir_length);
    if (!match.ok) {
        return match.status();
    }
    if (match.value || last) {
        return Status::success();
    }
    return Status::failure(dos_code::PATH_NOT_FOUND);
}

Result<bool> HostPath::find_case_match(std::size_t dir_length) {
    // Cutting path_ at the slash lets opendir see the directory alone; the slash goes back before
    // any return.
    path_[dir_length] = '\0';
    DIR* directory = ::opendir(path_);
    path_[dir_length] = '/';
    if (directory == nullptr) {
        switch (errno) {
        case EACCES:  // cannot list it: only the exact name can be found
            return Result<bool>::success(false);
        case ENOENT:  // the directory itself is gone (a dangling link on the way)
        case ENOTDIR:
            return Result<bool>::failure(dos_code::PATH_NOT_FOUND);
        default:
            return Result<bool>::failure(dos_code_for_errno(errno));
        }
    }

    char* name = path_ + dir_length + 1;
    const std::size_t name_length = length_ - dir_length - 1;
    bool found = false;
    while (const dirent* entry = ::readdir(directory)) {
        if (!same_ignoring_case(entry->d_name, name, name_length)) {
            continue;
        }
        // strcmp compares as unsigned bytes: "first in byte order".
        if (!found || std::strcmp(entry->d_name, best_) < 0) {
            // Of README and Readme, README is kept whichever readdir gives first, as E (45h) sorts
            // below e (65h).
            std::memcpy(best_, entry->d_name, name_length + 1);
            found = true;
        }
    }
    ::closedir(directory);
    if (found) {
        std::memcpy(name, best_, name_length);  // same length: only ASCII case differs
    }
    return Result<bool>::success(found);
}

}  // namespace quillow
