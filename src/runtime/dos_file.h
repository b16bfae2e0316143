// The program's only road to files: one DOS request per call, no buffering,
// no messages. report_error prints the text of any result code.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace quillow {

inline constexpr std::uint32_t SEEK_TO_END = 0xFFFFFFFFu;  // sent as origin 2, offset 0

Result<Handle> dos_open_read(Platform& os, const std::uint8_t* path);
Result<Handle> dos_create(Platform& os, const std::uint8_t* path, std::uint16_t attributes);
Status dos_delete(Platform& os, const std::uint8_t* path);
Status dos_close(Platform& os, Handle handle);
Result<std::uint32_t> dos_seek(Platform& os, Handle handle, std::uint32_t position);
Result<std::uint32_t> dos_tell(Platform& os, Handle handle);
// The position of a tell, or 0 when it fails. Callers take it so on purpose:
// the seek that follows from it, or the next read, reports what is wrong.
std::uint32_t dos_tell_or_zero(Platform& os, Handle handle);
// The two requests made for every 512 bytes of a fork: inline, so that each
// costs the platform's call alone.
inline Result<std::uint16_t> dos_read(Platform& os, Handle handle, std::uint8_t* buffer, std::uint16_t count) {
    return os.read(handle, buffer, count);
}
// Fails with DOS's code, or with code 14 when fewer than count bytes were written.
inline Status dos_write(Platform& os, Handle handle, const std::uint8_t* buffer, std::uint16_t count) {
    const Result<std::uint16_t> written = os.write(handle, buffer, count);
    if (!written.ok) return written.status();
    if (written.value < count) return Status::failure(dos_code::SHORT_WRITE);
    return Status::success();
}

// Prints the text of a code: the DOS texts for 1 to 18, else "Error xxxx returned".
void report_error(Platform& os, ResultCode code);
// The report of a failed file operation: the prefix message, the path up to
// its NUL, CR LF, the text of the code, CR LF.
void report_file_error(Platform& os, const char* prefix, const std::uint8_t* path, ResultCode code);

}  // namespace quillow
