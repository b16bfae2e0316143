// On Windows the start directory is not the root of C: but the process's
// own current directory: tests shared with the POSIX host read what the
// program shows with that directory written as C:, which is what the POSIX
// host shows. Windows-only tests look at the paths as shown.
#pragma once

#include <string>

namespace quillow::test {

// The directory as the program sees it from inside (its drive's current
// directory, by the short name when the long one passes DOS's 64 bytes).
std::string shown_directory(const std::string& directory);

// text with every "<shown directory>\" (in any case) written as "C:\".
std::string as_drive_c(const std::string& text, const std::string& directory);

}  // namespace quillow::test
