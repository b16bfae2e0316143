#include "platform/windows/windows_file_calls.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/windows/windows_codes.h"

namespace quillow {

namespace {

HANDLE handle_of(NativeFile file) { return reinterpret_cast<HANDLE>(file); }

Result<std::uint32_t> moved(BOOL done, DWORD count) {
    if (!done) {
        const DWORD error = GetLastError();
        // The end of a file (or of a pipe whose writer has gone) reads 0 bytes.
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
            return Result<std::uint32_t>::success(0);
        }
        return Result<std::uint32_t>::failure(dos_code_for_windows_error(error));
    }
    return Result<std::uint32_t>::success(count);
}

Status status_of(BOOL done) {
    return done ? Status::success() : Status::failure(dos_code_for_windows_error(GetLastError()));
}

// An offset for ReadFile and WriteFile. The handles are synchronous, so the
// call moves the file's own position too; the policy uses these calls only
// for files whose DOS position it keeps itself.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

Result<std::uint32_t> windows_read(void*, NativeFile file, std::uint8_t* buffer, std::uint32_t count) {
    DWORD got = 0;
    const BOOL done = ReadFile(handle_of(file), buffer, count, &got, nullptr);
    return moved(done, got);
}

Result<std::uint32_t> windows_write(void*, NativeFile file, const std::uint8_t* buffer, std::uint32_t count) {
    DWORD put = 0;
    const BOOL done = WriteFile(handle_of(file), buffer, count, &put, nullptr);
    return moved(done, put);
}

Result<std::uint64_t> windows_seek(void*, NativeFile file, std::int64_t distance, SeekOrigin origin) {
    const DWORD method = origin == SeekOrigin::start ? FILE_BEGIN : origin == SeekOrigin::current ? FILE_CURRENT
                                                                                                  : FILE_END;
    LARGE_INTEGER move;
    move.QuadPart = distance;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle_of(file), move, &position, method)) {
        return Result<std::uint64_t>::failure(dos_code_for_windows_error(GetLastError()));
    }
    return Result<std::uint64_t>::success(static_cast<std::uint64_t>(position.QuadPart));
}

Result<std::uint32_t> windows_read_at(void*, NativeFile file, std::uint64_t offset, std::uint8_t* buffer,
                                      std::uint32_t count) {
    OVERLAPPED where = at(offset);
    DWORD got = 0;
    const BOOL done = ReadFile(handle_of(file), buffer, count, &got, &where);
    return moved(done, got);
}

Result<std::uint32_t> windows_write_at(void*, NativeFile file, std::uint64_t offset, const std::uint8_t* buffer,
                                       std::uint32_t count) {
    OVERLAPPED where = at(offset);
    DWORD put = 0;
    const BOOL done = WriteFile(handle_of(file), buffer, count, &put, &where);
    return moved(done, put);
}

Result<FileFacts> windows_facts(void*, NativeFile file) {
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK) {
        return Result<FileFacts>::success({false, 0});  // a pipe, the console, a device
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_of(file), &size)) {
        return Result<FileFacts>::failure(dos_code_for_windows_error(GetLastError()));
    }
    return Result<FileFacts>::success({true, static_cast<std::uint64_t>(size.QuadPart)});
}

// The file's allocation: room the file system keeps for it whatever its
// length, so a later write below it cannot meet a full disk.
Status windows_reserve(void*, NativeFile file, std::uint64_t offset, std::uint64_t length) {
    FILE_ALLOCATION_INFO allocation;
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(offset + length);
    return status_of(SetFileInformationByHandle(handle_of(file), FileAllocationInfo, &allocation, sizeof allocation));
}

// An allocation of the file's length gives back what lies past its end.
// Where the file system cannot set an allocation (Wine cannot: error 120),
// no reservation was made, and nothing is to be given back.
Status windows_give_back(void*, NativeFile file, std::uint64_t reserved_end) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_of(file), &size)) {
        return Status::failure(dos_code_for_windows_error(GetLastError()));
    }
    if (reserved_end <= static_cast<std::uint64_t>(size.QuadPart)) {
        return Status::success();
    }
    FILE_ALLOCATION_INFO allocation;
    allocation.AllocationSize = size;
    if (SetFileInformationByHandle(handle_of(file), FileAllocationInfo, &allocation, sizeof allocation)) {
        return Status::success();
    }
    const DWORD error = GetLastError();
    if (error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
        return Status::success();
    }
    return Status::failure(dos_code_for_windows_error(error));
}

std::uint64_t windows_size_limit(void*) { return NO_SIZE_LIMIT; }  // Windows has no file-size limit

Status windows_close(void*, NativeFile file) { return status_of(CloseHandle(handle_of(file))); }

const HostFileCalls WINDOWS_CALLS = {
    nullptr,       windows_read,    windows_write,      windows_seek,  windows_read_at, windows_write_at,
    windows_facts, windows_reserve, windows_give_back, windows_size_limit, windows_close,
};

}  // namespace

const HostFileCalls& windows_file_calls() { return WINDOWS_CALLS; }

}  // namespace quillow
