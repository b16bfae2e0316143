// Turns a DOS path into the host path it names: drive C: (or none) is the
// root directory, `\` and `/` separate components, and each component is
// found exactly or else ignoring ASCII case. Fixed buffers only.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/directory_names.h"
#include "platform/result.h"

namespace quillow {

// How a directory is opened for the *at calls: search permission is enough.
#if defined(O_PATH)
inline constexpr int DIRECTORY_ACCESS = O_PATH;
#else
inline constexpr int DIRECTORY_ACCESS = O_RDONLY;
#endif

class HostPath {
public:
    // root: the host directory standing for C:\ ("" is taken as ".").
    // A root that leaves no room for a component makes every path fail with 3.
    void set_root(const char* root);

    // Resolves a DOS path (ending at its first NUL, trailing blanks dropped).
    // Success: text() is the host path. A missing last component is no
    // failure (it is named exactly as given, so a create can make it).
    Status resolve(const std::uint8_t* dos_path);
    const char* text() const { return path_; }

    // Resolves every component but the last: text() is then the directory
    // that holds the last one, and leaf() that component as given (empty
    // when the path names a directory of its own: the root, `.` or `..`).
    Status resolve_parent(const std::uint8_t* dos_path);
    const char* leaf() const { return leaf_; }
    std::size_t leaf_length() const { return leaf_length_; }

    // Looks leaf() up in the open directory, exactly, else ignoring case
    // (rewriting leaf() to the entry's own spelling). True with entry (not
    // following a link) when there is one.
    Result<bool> find_leaf(int directory, struct stat& entry);

    // The program changed the open directory itself (before, after: its
    // status around the change), creating the entry created (or nullptr).
    void note_change(const struct stat& before, const struct stat& after, const char* created);

private:
    // Resolves the components of dos_path, all of them or all but the last.
    Status walk(const std::uint8_t* dos_path, bool keep_last);
    // Looks up the component that ends path_ in the directory before it
    // (path_[0, dir_length)); on a case match rewrites it in place.
    Status find_component(std::size_t dir_length, bool last);
    // The first entry of the open directory matching name ignoring case, in
    // byte order, copied over name. False when none.
    Result<bool> find_case_match(int directory, char* name, std::size_t length);

    char path_[PATH_MAX] = {};      // the host path being built, NUL-terminated
    std::size_t length_ = 0;        // bytes of path_ before its NUL
    std::size_t root_length_ = 0;   // bytes of the root at the start of path_; 0: unusable root
    char leaf_[NAME_MAX + 1] = {};  // resolve_parent: the last component
    std::size_t leaf_length_ = 0;
    char best_[NAME_MAX + 1] = {};  // the best case match seen during a directory scan
    DirectoryNames names_;          // the names of the directory last scanned
};

}  // namespace quillow
