/*
 * Creates a randomly named directory under the Windows temporary path for a test to use, and
 * deletes it with its contents when the object is destroyed.
 */
#include "support/temp_dir.h"

#include <random>
#include <stdexcept>
#include <windows.h>

namespace quillow::test {

TempDir::TempDir() {
    char base[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof base, base);
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small; base
    // holds no usable path in either case.
    if (length == 0 || length >= sizeof base) throw std::runtime_error("GetTempPath");
    std::random_device seed;
    std::mt19937 pick(seed() ^ GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = std::string(base) + "quillow-test-";
        for (int i = 0; i < 6; ++i) candidate += "abcdefghijklmnopqrstuvwxyz0123456789"[pick() % 36];
        // Creation fails when the name is already taken, so a collision only costs one of the 100
        // attempts.
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("CreateDirectory");
}

TempDir::~TempDir() {
    // Clear read-only attributes (tests set them), then remove it all.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(path_, error);
}

}  // namespace quillow::test
