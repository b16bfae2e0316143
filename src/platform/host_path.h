// Turns a DOS path into the host path it names: drive C: (or none) is the
// root directory, `\` and `/` separate components, and each component is
// found exactly or else ignoring ASCII case. Fixed buffers only.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/result.h"

namespace quillow {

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

private:
    // Looks up the component that ends path_ in the directory before it
    // (path_[0, dir_length)); on a case match rewrites it in place.
    Status find_component(std::size_t dir_length, bool last);
    // The first entry of the directory matching the component ignoring
    // case, in byte order, copied over the component. False when none.
    Result<bool> find_case_match(std::size_t dir_length);

    char path_[PATH_MAX] = {};      // the host path being built, NUL-terminated
    std::size_t length_ = 0;        // bytes of path_ before its NUL
    std::size_t root_length_ = 0;   // bytes of the root at the start of path_; 0: unusable root
    char best_[NAME_MAX + 1] = {};  // the best case match seen during a directory scan
};

}  // namespace quillow
