// The host calls the file I/O policy (buffered_files.h) is written over: one
// small table per host (posix_file_calls.h; a Windows table alike), which
// tests replace to make any call fail. Host-neutral types only: a file is an
// opaque number, offsets are 64-bit, and every failure is already a DOS code.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/result.h"

namespace quillow {

// A host file as the host names it (a POSIX descriptor, a Windows HANDLE).
using NativeFile = std::intptr_t;

// What the policy needs to know of a file it is given.
struct FileFacts {
    bool regular = false;    // a regular file; anything else (pipe, terminal, device) is served direct
    std::uint64_t size = 0;  // its length in bytes when regular
};

inline constexpr std::uint64_t NO_SIZE_LIMIT = UINT64_MAX;

struct HostFileCalls {
    void* context = nullptr;  // handed to every call (a test keeps its fault world here)

    // One host call at the file's own position, as one DOS request maps to
    // it directly: the bytes moved (fewer than asked at the end of a file or
    // when the disk fills), or the DOS code of the failure.
    Result<std::uint32_t> (*read)(void* context, NativeFile file, std::uint8_t* buffer, std::uint32_t count) = nullptr;
    Result<std::uint32_t> (*write)(void* context, NativeFile file, const std::uint8_t* buffer,
                                   std::uint32_t count) = nullptr;
    // Moves the file's own position: from the start (distance >= 0), from
    // the position, or from the end. The new position.
    Result<std::uint64_t> (*seek)(void* context, NativeFile file, std::int64_t distance, SeekOrigin origin) = nullptr;

    // The same at a given offset, leaving the file's own position alone.
    Result<std::uint32_t> (*read_at)(void* context, NativeFile file, std::uint64_t offset, std::uint8_t* buffer,
                                     std::uint32_t count) = nullptr;
    Result<std::uint32_t> (*write_at)(void* context, NativeFile file, std::uint64_t offset,
                                      const std::uint8_t* buffer, std::uint32_t count) = nullptr;

    Result<FileFacts> (*facts)(void* context, NativeFile file) = nullptr;
    // Makes sure that a later write of [offset, offset + length) finds room
    // (disk and quota), without changing the file's length. Any failure
    // (not supported, no room, ...) is a code; nothing is promised then.
    Status (*reserve)(void* context, NativeFile file, std::uint64_t offset, std::uint64_t length) = nullptr;
    // Gives back the room reserved past the file's end, up to reserved_end.
    Status (*give_back)(void* context, NativeFile file, std::uint64_t reserved_end) = nullptr;
    // The most bytes a file may hold (the file-size limit), or NO_SIZE_LIMIT.
    std::uint64_t (*size_limit)(void* context) = nullptr;
    // Releases the file even when it reports a failure.
    Status (*close)(void* context, NativeFile file) = nullptr;
};

}  // namespace quillow
