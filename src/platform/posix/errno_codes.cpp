#include "platform/posix/errno_codes.h"

#include <cerrno>

namespace quillow {

ResultCode dos_code_for_errno(int error) {
    switch (error) {
    case ENOENT:
        return dos_code::FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
        return dos_code::PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return dos_code::NO_HANDLES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EPIPE:  // a write to a closed pipe, as DOS refuses a write it cannot do
        return dos_code::ACCESS_DENIED;
    case EBADF:
        return dos_code::INVALID_HANDLE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return dos_code::SHORT_WRITE;
    default:
        return dos_code::GENERAL_FAILURE;
    }
}

}  // namespace quillow
