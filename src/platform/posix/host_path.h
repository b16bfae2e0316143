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

// How a directory is opened for the *at calls: for search alone where the
// host has a way (Linux's O_PATH, POSIX's O_SEARCH), else for reading. A
// directory that then cannot be opened (search and write permission but
// no read, mode 0311) is named by its path instead: BY_PATH, with which
// the *at calls take AT_FDCWD and the entry's whole path (entry_name).
// QUILLOW_POSIX_ONLY builds take the POSIX ways alone, as other Unix
// systems do.
#if defined(O_PATH) && !defined(QUILLOW_POSIX_ONLY)
inline constexpr int DIRECTORY_ACCESS = O_PATH;
#elif defined(O_SEARCH)
inline constexpr int DIRECTORY_ACCESS = O_SEARCH;
#else
inline constexpr int DIRECTORY_ACCESS = O_RDONLY;
#endif
inline constexpr int BY_PATH = AT_FDCWD;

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

    // Opens the directory text() names, for the *at calls with entry_name;
    // BY_PATH when it cannot be opened for lack of read permission alone.
    Result<int> open_directory() const;
    // The name of leaf() for the *at calls in directory (from open_directory,
    // text() unchanged since): leaf() itself, or for BY_PATH its whole path.
    const char* entry_name(int directory);

    // Looks leaf() up in the directory, exactly, else ignoring case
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
    char whole_[PATH_MAX] = {};     // entry_name for BY_PATH: text(), "/" and leaf()
    std::size_t leaf_length_ = 0;
    char best_[NAME_MAX + 1] = {};  // the best case match seen during a directory scan
    DirectoryNames names_;          // the names of the directory last scanned
};

}  // namespace quillow
