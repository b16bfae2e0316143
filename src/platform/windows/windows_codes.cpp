#include "platform/windows/windows_codes.h"

namespace quillow {

namespace {

// Windows' own numbers (winerror.h), named here so the table reads as one.
constexpr std::uint32_t FILE_NOT_FOUND = 2;
constexpr std::uint32_t PATH_NOT_FOUND = 3;
constexpr std::uint32_t TOO_MANY_OPEN_FILES = 4;
constexpr std::uint32_t ACCESS_DENIED = 5;
constexpr std::uint32_t INVALID_HANDLE = 6;
constexpr std::uint32_t INVALID_DRIVE = 15;
constexpr std::uint32_t SHARING_VIOLATION = 32;
constexpr std::uint32_t LOCK_VIOLATION = 33;
constexpr std::uint32_t HANDLE_DISK_FULL = 39;
constexpr std::uint32_t BROKEN_PIPE = 109;
constexpr std::uint32_t DISK_FULL = 112;
constexpr std::uint32_t NO_DATA = 232;  // the pipe is being closed

}  // namespace

ResultCode dos_code_for_windows_error(std::uint32_t error) {
    switch (error) {
    case FILE_NOT_FOUND:
    case PATH_NOT_FOUND:
    case TOO_MANY_OPEN_FILES:
    case ACCESS_DENIED:
    case INVALID_HANDLE:
    case INVALID_DRIVE:
        return static_cast<ResultCode>(error);  // DOS's own codes
    case SHARING_VIOLATION:
    case LOCK_VIOLATION:
        return dos_code::ACCESS_DENIED;  // the file is in use
    case HANDLE_DISK_FULL:
    case DISK_FULL:
        return dos_code::SHORT_WRITE;
    case BROKEN_PIPE:
    case NO_DATA:
        return dos_code::ACCESS_DENIED;  // a write to a closed pipe
    default:
        return dos_code::GENERAL_FAILURE;
    }
}

}  // namespace quillow
