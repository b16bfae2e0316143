/*
 * Lets LineInput read lines from a POSIX descriptor, with one host read each time the reader asks
 * for more bytes.
 */
#include <cerrno>
#include <unistd.h>

#include "platform/posix/errno_codes.h"
#include "platform/line_input.h"

namespace quillow {

namespace {

Result<std::uint16_t> read_descriptor(void* source, std::uint8_t* buffer, std::uint16_t capacity) {
    const ssize_t got = ::read(*static_cast<const int*>(source), buffer, capacity);
    if (got < 0) {
        return Result<std::uint16_t>::failure(dos_code_for_errno(errno));
    }
    return Result<std::uint16_t>::success(static_cast<std::uint16_t>(got));
}

}  // namespace

Result<std::uint16_t> LineInput::read_line(int fd, std::uint8_t* buffer, std::uint16_t count) {
    // The address of the parameter will do: LineInput has no field that keeps source after the
    // call.
    return read_line(read_descriptor, &fd, buffer, count);
}

}  // namespace quillow
