/*
 * Makes one POSIX read per call, passing a short count on as it is and turning -1 into a DOS code.
 */
#include "platform/posix/descriptor_input.h"

#include <cerrno>
#include <unistd.h>

#include "platform/posix/errno_codes.h"

namespace quillow {

Result<std::uint16_t> read_descriptor(void* fd, std::uint8_t* buffer, std::uint16_t capacity) {
    const ssize_t got = ::read(*static_cast<const int*>(fd), buffer, capacity);
    if (got < 0) {
        return Result<std::uint16_t>::failure(dos_code_for_errno(errno));
    }
    // Fits: got never exceeds the 16-bit capacity.
    return Result<std::uint16_t>::success(static_cast<std::uint16_t>(got));
}

}  // namespace quillow
