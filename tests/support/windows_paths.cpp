/*
 * Works out how the program spells its start directory and replaces that spelling in captured
 * text; as_drive_c finds only what shown_directory predicts.
 */
#include "support/windows_paths.h"

#include <cctype>
#include <windows.h>

namespace quillow::test {

std::string shown_directory(const std::string& directory) {
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(directory.c_str(), sizeof full, full, nullptr);
    // On success the length leaves out the final NUL; for a buffer that is too small it is the
    // size needed, hence the second test.
    if (length == 0 || length >= sizeof full) return directory;
    if (length > 3 + 63) {
        char brief[MAX_PATH];
        const DWORD short_length = GetShortPathNameA(full, brief, sizeof brief);
        if (short_length > 0 && short_length < sizeof brief) return brief;
    }
    std::string shown(full, length);
    while (shown.size() > 3 && (shown.back() == '\\' || shown.back() == '/')) shown.pop_back();
    return shown;
}

std::string as_drive_c(const std::string& text, const std::string& directory) {
    const std::string prefix = shown_directory(directory) + "\\";
    auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        // The prefix ends in a backslash, so with C:\work\t1 the text c:\WORK\T1\A becomes C:\A,
        // while C:\work\t10\A stays as it is.
        if (text.size() - i >= prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), text.begin() + static_cast<std::ptrdiff_t>(i), same)) {
            result += "C:\\";
            i += prefix.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

}  // namespace quillow::test
